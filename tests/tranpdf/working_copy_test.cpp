#include "need/tranpdf/working_copy.h"

#include "support/fake_time.h"
#include "support/files.h"
#include "support/pdf_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using need::tranpdf::copy_pdf;
using need::tranpdf::pu_pdf;
using namespace testing_support;

namespace {

const std::string kProgress = "\r正在生成用于翻译的临时备份文件:";
const std::string kEngineFailed = "输入文件有误，不是pdf文件或不存在该文件。\n";
const std::string kCopyFailed = "无法生成备份文件，翻译失败\n";

std::string progress(const std::vector<int>& percents) {
    std::string s;
    for (int p : percents) s += kProgress + std::to_string(p) + "%";
    return s;
}

std::vector<std::string> texts(const std::filesystem::path& pdf, int pages) {
    std::vector<std::string> out;
    for (int i = 0; i < pages; ++i) out.push_back(page_text(pdf, i));
    return out;
}

// Every character of `copy`'s page stands where the same character stands on `input`'s page.
void expect_same_glyphs(const std::filesystem::path& input, int input_page, const std::filesystem::path& copy,
                        int copy_page) {
    const auto a = glyphs(input, input_page);
    const auto b = glyphs(copy, copy_page);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].c, b[i].c) << i;
        ASSERT_NEAR(a[i].x, b[i].x, 0.01) << i;
        ASSERT_NEAR(a[i].y, b[i].y, 0.01) << i;
    }
}

}  // namespace

TEST(CopyPdf, WidensEveryPageAndKeepsTheTextWhereItWas) {
    for (int offset : {0, 30}) {
        TempDir dir;
        const auto input = dir.copy_fixture("two-pages.pdf");
        const auto input_pages = page_dicts(input);
        platform::MemoryConsole console;
        copy_pdf(console, input.string(), (dir / "backup_two-pages.pdf").string(), offset);

        EXPECT_EQ(console.output(), progress({50, 100}));
        const auto copy = dir / "backup_two-pages.pdf";
        expect_sound_pdf(copy);
        const auto pages = page_dicts(copy);
        ASSERT_EQ(pages.size(), 2u);
        for (size_t i = 0; i < pages.size(); ++i) {
            const auto& in = input_pages[i].media_box;
            const std::array<double, 4> expected{0, 0, in[2] - in[0] + offset, in[3] - in[1]};
            EXPECT_EQ(pages[i].media_box, expected) << "offset " << offset;
            expect_same_glyphs(input, static_cast<int>(i), copy, static_cast<int>(i));
        }
        EXPECT_EQ(folder_listing(dir.path()), (std::vector<std::string>{"backup_two-pages.pdf", "two-pages.pdf"}));
    }
}

TEST(CopyPdf, RangeRule) {
    struct Case {
        int pages, start, end;
        std::vector<std::string> copied;
    };
    const std::vector<Case> cases = {
        {10, 2, 2, {"Page 2"}},
        {10, 3, 100, {"Page 3", "Page 4", "Page 5", "Page 6", "Page 7", "Page 8", "Page 9", "Page 10"}},
        {10, 50, 60, {}},
        {3, 0, 0, {"Page 1", "Page 2", "Page 3"}},
        {3, 0, 5, {"Page 1", "Page 2", "Page 3"}},
        {3, 5, 3, {"Page 1", "Page 2", "Page 3"}},
        {3, 3, 0, {"Page 1", "Page 2", "Page 3"}},
        {3, -1, 2, {"Page 1", "Page 2", "Page 3"}},
        {4, 2, 3, {"Page 2", "Page 3"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir / "in.pdf", numbered_pdf(c.pages));
        platform::MemoryConsole console;
        copy_pdf(console, (dir / "in.pdf").string(), (dir / "out.pdf").string(), 10, c.start, c.end);
        const auto out = dir / "out.pdf";
        SCOPED_TRACE(std::to_string(c.pages) + " pages, " + std::to_string(c.start) + ".." + std::to_string(c.end));
        expect_sound_pdf(out);
        EXPECT_EQ(texts(out, static_cast<int>(page_dicts(out).size())), c.copied);
        EXPECT_EQ(console.output().find('\n'), std::string::npos) << "no repair copy";
    }
}

TEST(CopyPdf, ProgressCountsEveryInputPage) {
    struct Case {
        int pages, start, end;
        std::vector<int> percents;
    };
    for (const auto& c : std::vector<Case>{{4, 2, 3, {25, 50, 75, 100}},
                                           {8, 0, 0, {12, 25, 38, 50, 62, 75, 88, 100}},
                                           {3, 3, 3, {33, 67, 100}}}) {
        TempDir dir;
        write_file(dir / "in.pdf", numbered_pdf(c.pages));
        platform::MemoryConsole console;
        copy_pdf(console, (dir / "in.pdf").string(), (dir / "out.pdf").string(), 0, c.start, c.end);
        EXPECT_EQ(console.output(), progress(c.percents));
        EXPECT_EQ(console.flushes(), c.pages);
    }
}

TEST(CopyPdf, PageWithShiftedMediaBoxOrRotationKeepsItsCoordinates) {
    TempDir dir;
    write_file(dir / "in.pdf", pages_pdf({
                                   {{100, 200, 400, 600}, "Shifted", 150, 300, ""},
                                   {{0, 0, 612, 792}, "Turned", 100, 500, "/Rotate 90"},
                                   {{0, 0, 612, 792}, "Cropped", 100, 500, "/CropBox [50 50 300 300] /UserUnit 2"},
                               }));
    platform::MemoryConsole console;
    copy_pdf(console, (dir / "in.pdf").string(), (dir / "out.pdf").string(), 30);
    const auto out = dir / "out.pdf";
    expect_sound_pdf(out);
    const auto pages = page_dicts(out);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].media_box, (std::array<double, 4>{0, 0, 330, 400}));
    EXPECT_EQ(pages[1].media_box, (std::array<double, 4>{0, 0, 642, 792}));
    for (const auto& p : pages) {
        EXPECT_FALSE(p.has_rotate);
        EXPECT_FALSE(p.has_crop_box);
    }
    // The text keeps its coordinates, so on the shifted page it now stands 100 points further
    // right of the page's left edge.
    const auto shifted = glyphs(out, 0);
    ASSERT_FALSE(shifted.empty());
    EXPECT_NEAR(shifted[0].x, 150, 0.01);
    EXPECT_NEAR(shifted[0].y, 300, 0.01);
    EXPECT_EQ(page_text(out, 0), "Shifted");
    expect_same_glyphs(dir / "in.pdf", 1, out, 1);
    EXPECT_EQ(page_text(out, 2), "Cropped");
    EXPECT_NEAR(glyphs(out, 2)[0].x, 100, 0.01);
}

TEST(CopyPdf, KeepsLinksAndPointsThemAtTheCopiedPages) {
    TempDir dir;
    const auto input = dir.copy_fixture("arxiv-0807.3577.pdf");
    const auto in = page_dicts(input);
    platform::MemoryConsole console;
    copy_pdf(console, input.string(), (dir / "all.pdf").string(), 30);
    copy_pdf(console, input.string(), (dir / "part.pdf").string(), 30, 2, 4);
    EXPECT_EQ(console.output().find('\n'), std::string::npos) << "the strict reader takes the paper";

    const auto all = page_dicts(dir / "all.pdf");
    ASSERT_EQ(all.size(), in.size());
    int internal = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(all[i].links.size(), in[i].links.size()) << "page " << i;
        for (size_t k = 0; k < in[i].links.size(); ++k) {
            EXPECT_EQ(all[i].links[k].rect, in[i].links[k].rect);
            EXPECT_EQ(all[i].links[k].go_to, in[i].links[k].go_to);
            if (in[i].links[k].go_to) {
                EXPECT_GE(all[i].links[k].target, 0) << "page " << i << " link " << k;
                ++internal;
            }
        }
    }
    EXPECT_GT(internal, 50);

    // In a part of the document, links to pages left out are dropped, the others follow their page.
    const auto part = page_dicts(dir / "part.pdf");
    ASSERT_EQ(part.size(), 3u);
    int kept = 0;
    for (const auto& page : part)
        for (const auto& link : page.links)
            if (link.go_to) {
                EXPECT_GE(link.target, 0);
                EXPECT_LT(link.target, 3);
                ++kept;
            }
    EXPECT_GT(kept, 0);
    expect_sound_pdf(dir / "all.pdf");
    expect_sound_pdf(dir / "part.pdf");
}

TEST(CopyPdf, RepairsWhatTheStrictReaderRejects) {
    struct Case {
        std::string name;
        bool repaired;
    };
    // The damage in the second file lies in a content stream, which the page copy passes on as
    // it stands: the strict reader accepts that file.
    for (const auto& c : std::vector<Case>{{"no-xref-simple1.pdf", true}, {"broken-zen-of-python.pdf", false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto input = dir.copy_fixture(c.name);
        platform::MemoryConsole console;
        copy_pdf(console, input.string(), (dir / "wc.pdf").string());
        const std::string repair_line = (dir / ("backup_backup_" + c.name)).string() + "\n";
        EXPECT_EQ(console.output(), (c.repaired ? repair_line : "") + progress({100}));
        expect_sound_pdf(dir / "wc.pdf");
        EXPECT_FALSE(page_text(dir / "wc.pdf", 0).empty());
        EXPECT_EQ(folder_listing(dir.path()), (std::vector<std::string>{c.name, "wc.pdf"}));
    }
}

TEST(CopyPdf, WhatTheEngineCannotOpenGivesNoWorkingCopy) {
    for (const std::string name : {"encrypted-aes-256.pdf", "notes.pdf"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        if (name == "notes.pdf")
            write_file(dir / name, "These are notes, not a PDF.\n");
        else
            dir.copy_fixture(name);
        platform::MemoryConsole console;
        copy_pdf(console, (dir / name).string(), (dir / "wc.pdf").string());
        EXPECT_EQ(console.output(), (dir / ("backup_backup_" + name)).string() + "\n" + kEngineFailed + kCopyFailed);
        EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{name});
    }
}

TEST(CopyPdf, TakenRepairNamesAreLeftAlone) {
    TempDir dir;
    FakeTime time;
    time.seconds = 1700000000.9;
    time.randoms = {555, 777};
    const auto input = dir.copy_fixture("no-xref-simple1.pdf", "simple1.pdf");
    write_file(dir / "backup_backup_simple1.pdf", "mine");
    write_file(dir / "backup_1700000000555.pdf", "mine too");
    platform::MemoryConsole console;
    copy_pdf(console, input.string(), (dir / "wc.pdf").string());

    EXPECT_EQ(console.output(), (dir / "backup_1700000000777.pdf").string() + "\n" + progress({100}));
    EXPECT_EQ(read_file(dir / "backup_backup_simple1.pdf"), "mine");
    EXPECT_EQ(read_file(dir / "backup_1700000000555.pdf"), "mine too");
    EXPECT_EQ(folder_listing(dir.path()),
              (std::vector<std::string>{"backup_1700000000555.pdf", "backup_backup_simple1.pdf", "simple1.pdf",
                                        "wc.pdf"}));
}

TEST(CopyPdf, AFailedCopyLeavesTheFileAtTheDestinationAsItWas) {
    TempDir dir;
    write_file(dir / "notes.pdf", "not a PDF");
    write_file(dir / "wc.pdf", "an older file");
    platform::MemoryConsole console;
    copy_pdf(console, (dir / "notes.pdf").string(), (dir / "wc.pdf").string());
    EXPECT_EQ(read_file(dir / "wc.pdf"), "an older file");
    EXPECT_EQ(folder_listing(dir.path()), (std::vector<std::string>{"notes.pdf", "wc.pdf"}));
}

TEST(PuPdf, WritesTheDocumentAnewOrReports) {
    TempDir dir;
    platform::MemoryConsole console;
    EXPECT_TRUE(pu_pdf(console, fixture("no-xref-simple1.pdf").string(), (dir / "fixed.pdf").string()));
    EXPECT_EQ(console.output(), "");
    EXPECT_EQ(qpdf_check(dir / "fixed.pdf"), 0);

    write_file(dir / "old.pdf", "keep me");
    EXPECT_FALSE(pu_pdf(console, fixture("encrypted-aes-256.pdf").string(), (dir / "old.pdf").string()));
    EXPECT_EQ(console.output(), kEngineFailed);
    EXPECT_EQ(read_file(dir / "old.pdf"), "keep me");
    EXPECT_EQ(folder_listing(dir.path()), (std::vector<std::string>{"fixed.pdf", "old.pdf"}));
}
