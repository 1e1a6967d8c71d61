#include "need/tranpdf/bilingual.h"

#include "need/tranpdf/working_copy.h"
#include "pdf/document.h"
#include "support/files.h"
#include "support/pdf_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using need::tranpdf::copy_pdf;
using need::tranpdf::merge_pages;
using namespace testing_support;

namespace {

const std::string kProgress = "\r正在生成中文和英文双栏合成文件:";

std::string progress(const std::vector<int>& percents) {
    std::string s;
    for (int p : percents) s += kProgress + std::to_string(p) + "%";
    return s;
}

// Characters as comparable keys, positions rounded to a hundredth of a point. Spaces are left
// out: the text extraction makes them up from the gaps, which change when pages stand side by side.
using GlyphKey = std::tuple<int, long, long>;
std::multiset<GlyphKey> keys(const std::vector<Glyph>& glyphs, double dx = 0) {
    std::multiset<GlyphKey> out;
    for (const auto& g : glyphs)
        if (g.c != ' ') out.emplace(g.c, std::lround((g.x + dx) * 100), std::lround(g.y * 100));
    return out;
}

// The non-space characters of a page are the expected ones, each within a hundredth of a point
// (the extraction works in single precision).
void expect_same_glyphs(const std::vector<Glyph>& page, std::multiset<GlyphKey> expected) {
    size_t unmatched = 0;
    for (const auto& [c, x, y] : keys(page)) {
        bool found = false;
        for (long ex = -1; ex <= 1 && !found; ++ex)
            for (long ey = -1; ey <= 1 && !found; ++ey) {
                auto it = expected.find({c, x + ex, y + ey});
                if (it != expected.end()) {
                    expected.erase(it);
                    found = true;
                }
            }
        if (!found) ++unmatched;
    }
    EXPECT_EQ(unmatched, 0u);
    EXPECT_TRUE(expected.empty()) << expected.size() << " characters missing";
}

std::string empty_pdf() {
    return build_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
}

}  // namespace

TEST(MergePages, PutsTheRightPageBesideTheLeftOneOnTheBottomEdge) {
    TempDir dir;
    write_file(dir / "en.pdf", pages_pdf({{{0, 0, 612, 792}, "Left", 72, 700, ""}}));
    write_file(dir / "zh.pdf", pages_pdf({{{0, 0, 595, 842}, "Right", 72, 700, ""}}));
    platform::MemoryConsole console;
    merge_pages(console, (dir / "en.pdf").string(), (dir / "zh.pdf").string(), (dir / "both.pdf").string());

    const auto out = dir / "both.pdf";
    EXPECT_EQ(console.output(), progress({100}));
    expect_sound_pdf(out);
    const auto pages = page_dicts(out);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].media_box, (std::array<double, 4>{0, 0, 1207, 842}));
    // Both keep their own y, so the shorter left page has 50 points blank above it.
    auto expected = keys(glyphs(dir / "en.pdf", 0));
    const auto right = keys(glyphs(dir / "zh.pdf", 0), 612);
    expected.insert(right.begin(), right.end());
    expect_same_glyphs(glyphs(out, 0), expected);
}

TEST(MergePages, ClipsEachPageToItsOwnArea) {
    TempDir dir;
    // Each page paints a black bar that runs over its edge towards the other page; the left
    // page's content comes in two streams, the right one's in one.
    auto page = [](const std::vector<std::string>& contents) {
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""};
        std::string refs;
        for (const auto& c : contents) {
            objects.push_back(pdf_stream(c));
            refs += std::to_string(objects.size()) + " 0 R ";
        }
        if (contents.size() > 1) refs = "[" + refs + "]";
        objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + refs + " >>";
        return build_pdf(objects);
    };
    write_file(dir / "en.pdf", page({"0 g", "550 300 150 50 re f"}));
    write_file(dir / "zh.pdf", page({"0 g -100 100 150 100 re f"}));
    platform::MemoryConsole console;
    merge_pages(console, (dir / "en.pdf").string(), (dir / "zh.pdf").string(), (dir / "both.pdf").string());

    const auto out = dir / "both.pdf";
    EXPECT_LT(gray_at(out, 0, 600, 325), 50);   // the left bar on its own page
    EXPECT_GT(gray_at(out, 0, 650, 325), 200);  // ... and not beyond it
    EXPECT_LT(gray_at(out, 0, 632, 150), 50);   // the right bar on its own page
    EXPECT_GT(gray_at(out, 0, 592, 150), 200);  // ... and not over the left page
}

TEST(MergePages, PairsTheWorkingCopyWithItsTranslation) {
    TempDir dir;
    const auto input = dir.copy_fixture("tracemonkey-pldi-09.pdf");
    platform::MemoryConsole console;
    copy_pdf(console, input.string(), (dir / "wc.pdf").string(), 30);
    // The translated document is the working copy as the PDF engine saves it.
    pdf::Document::open((dir / "wc.pdf").string()).save((dir / "zh.pdf").string());
    console.clear_output();
    merge_pages(console, (dir / "wc.pdf").string(), (dir / "zh.pdf").string(), (dir / "both.pdf").string());

    const auto out = dir / "both.pdf";
    EXPECT_EQ(console.output(), progress({7, 14, 21, 29, 36, 43, 50, 57, 64, 71, 79, 86, 93, 100}));
    expect_sound_pdf(out);
    const auto pages = page_dicts(out);
    ASSERT_EQ(pages.size(), 14u);
    for (const auto& p : pages) EXPECT_EQ(p.media_box, (std::array<double, 4>{0, 0, 1284, 792}));
    for (int i : {0, 13}) {
        auto expected = keys(glyphs(dir / "wc.pdf", i));
        const auto right = keys(glyphs(dir / "zh.pdf", i), 642);
        expected.insert(right.begin(), right.end());
        expect_same_glyphs(glyphs(out, i), expected);
    }
}

TEST(MergePages, KeepsTheLinksOfBothPagesMovedWithThem) {
    TempDir dir;
    const auto input = dir.copy_fixture("arxiv-0807.3577.pdf");
    platform::MemoryConsole console;
    copy_pdf(console, input.string(), (dir / "wc.pdf").string());
    merge_pages(console, (dir / "wc.pdf").string(), (dir / "wc.pdf").string(), (dir / "both.pdf").string());

    const auto in = page_dicts(dir / "wc.pdf");
    const auto out = page_dicts(dir / "both.pdf");
    ASSERT_EQ(out.size(), in.size());
    int internal = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        const double width = in[i].media_box[2];
        const auto& links = in[i].links;
        ASSERT_EQ(out[i].links.size(), 2 * links.size()) << "page " << i;
        for (size_t k = 0; k < links.size(); ++k) {
            for (int side : {0, 1}) {
                const auto& link = out[i].links[k + side * links.size()];
                const double dx = side * width;
                EXPECT_NEAR(link.rect[0], links[k].rect[0] + dx, 0.001);
                EXPECT_NEAR(link.rect[2], links[k].rect[2] + dx, 0.001);
                EXPECT_NEAR(link.rect[1], links[k].rect[1], 0.001);
                EXPECT_EQ(link.target, links[k].target);
                if (links[k].target >= 0) {
                    EXPECT_NEAR(link.dest_x, links[k].dest_x + dx, 0.001);
                }
            }
            if (links[k].target >= 0) ++internal;
        }
    }
    EXPECT_GT(internal, 50);
    expect_sound_pdf(dir / "both.pdf");
}

TEST(MergePages, PageCountsFollowTheFirstDocument) {
    TempDir dir;
    write_file(dir / "two.pdf", numbered_pdf(2));
    write_file(dir / "three.pdf", numbered_pdf(3));
    write_file(dir / "none.pdf", empty_pdf());
    platform::MemoryConsole console;

    // More pages in the second document: the extra ones are left out.
    merge_pages(console, (dir / "two.pdf").string(), (dir / "three.pdf").string(), (dir / "a.pdf").string());
    EXPECT_EQ(console.output(), progress({50, 100}));
    EXPECT_EQ(page_dicts(dir / "a.pdf").size(), 2u);
    EXPECT_EQ(page_text(dir / "a.pdf", 1), "Page 2Page 2");
    expect_sound_pdf(dir / "a.pdf");

    // No pages in the first: no progress and a document without pages.
    console.clear_output();
    merge_pages(console, (dir / "none.pdf").string(), (dir / "three.pdf").string(), (dir / "b.pdf").string());
    EXPECT_EQ(console.output(), "");
    EXPECT_EQ(page_dicts(dir / "b.pdf").size(), 0u);
    expect_sound_pdf(dir / "b.pdf");

    // Fewer in the second: fails after the progress line of the page it lacks, writes nothing.
    console.clear_output();
    EXPECT_ANY_THROW(merge_pages(console, (dir / "three.pdf").string(), (dir / "two.pdf").string(),
                                 (dir / "c.pdf").string()));
    EXPECT_EQ(console.output(), progress({33, 67, 100}));
    EXPECT_FALSE(std::filesystem::exists(dir / "c.pdf"));
}

TEST(MergePages, FailuresLeaveTheFileAtTheDestinationAsItWas) {
    TempDir dir;
    write_file(dir / "en.pdf", numbered_pdf(1));
    dir.copy_fixture("no-xref-simple1.pdf", "damaged.pdf");
    // Content in two streams is joined while the document is written; one that cannot be
    // decoded fails the write itself, half way through.
    write_file(dir / "undecodable.pdf",
               build_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [4 0 R 5 0 R] >>",
                          pdf_stream("0 g 10 10 50 50 re f"),
                          pdf_stream(std::string(200, '\xff'), "/Filter /FlateDecode")}));
    write_file(dir / "both.pdf", "an older file");
    const auto before = folder_listing(dir.path());

    for (const std::string second : {"damaged.pdf", "undecodable.pdf", "missing.pdf"}) {
        platform::MemoryConsole console;
        EXPECT_ANY_THROW(merge_pages(console, (dir / "en.pdf").string(), (dir / second).string(),
                                     (dir / "both.pdf").string()))
            << second;
        EXPECT_EQ(read_file(dir / "both.pdf"), "an older file");
        EXPECT_EQ(folder_listing(dir.path()), before);
    }
}

TEST(MergePages, StoresWhatBothSidesShareOnce) {
    TempDir dir;
    const auto input = dir.copy_fixture("tracemonkey-pldi-09.pdf");
    platform::MemoryConsole console;
    copy_pdf(console, input.string(), (dir / "wc.pdf").string());
    // A document beside itself: every font and image of the right side is already on the left.
    merge_pages(console, (dir / "wc.pdf").string(), (dir / "wc.pdf").string(), (dir / "both.pdf").string());
    const auto single = std::filesystem::file_size(dir / "wc.pdf");
    const auto both = std::filesystem::file_size(dir / "both.pdf");
    EXPECT_LT(both, single * 13 / 10) << single << " " << both;
    expect_sound_pdf(dir / "both.pdf");
}
