#include "pdf/line_break.h"
#include "pdf/redaction.h"
#include "pdf/textbox.h"
#include "support/files.h"
#include "support/page_text.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using testing_support::PageChar;
using testing_support::TempDir;
using testing_support::is_han;
using testing_support::is_latin_letter;
using testing_support::page_chars;
using testing_support::text_in;

const char* const kDroid = testing_support::kChineseFont;

std::filesystem::path font_in(const TempDir& dir) {
    auto path = dir / "font.ttf";
    std::filesystem::copy_file(kDroid, path);
    return path;
}

bool inside(const fz_rect& inner, const fz_rect& outer) {
    const float slack = 0.01f;
    return inner.x0 >= outer.x0 - slack && inner.y0 >= outer.y0 - slack && inner.x1 <= outer.x1 + slack &&
           inner.y1 <= outer.y1 + slack;
}

bool qpdf_check(const std::filesystem::path& path) {
    std::string cmd = "qpdf --check '" + path.string() + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string utf8(const std::u32string& s) { return text::to_utf8(s); }

// Lines of a text broken with every character one unit wide.
std::vector<std::u32string> lines_of(std::u32string_view text, double width) {
    auto lines = pdf::break_lines(text, width, [](char32_t) { return 1.0; });
    std::vector<std::u32string> out;
    if (lines) {
        for (auto& l : *lines) out.push_back(l.text);
    }
    return out;
}

TEST(LineBreak, BreaksChineseAnywhereAndLatinAtBlanks) {
    struct Case {
        std::u32string text;
        double width;
        std::vector<std::u32string> lines;
    };
    std::vector<Case> cases = {
        {U"中文字符可以任意断开", 4, {U"中文字符", U"可以任意", U"断开"}},
        {U"one two three", 7, {U"one two", U"three"}},
        {U"one two three", 3, {U"one", U"two", U"three"}},  // a 5-letter word on a 3-wide line...
        {U"abcdefgh ij", 3, {U"abc", U"def", U"gh", U"ij"}},
        {U"第一行\n第二行", 10, {U"第一行", U"第二行"}},
        {U"空行\n\n之后", 10, {U"空行", U"", U"之后"}},
        {U"中文TraceMonkey中文", 6, {U"中文Trac", U"eMonke", U"y中文"}},
        {U"中文 Trace 中文", 8, {U"中文 Trace", U"中文"}},
        {U"四个字，后面", 3, {U"四个", U"字，后", U"面"}},  // the comma does not start a line
        {U"前面的《书名》", 4, {U"前面的", U"《书名》"}},  // nor does the bracket end one
    };
    cases[2].lines = {U"one", U"two", U"thr", U"ee"};
    for (const auto& c : cases) {
        EXPECT_EQ(lines_of(c.text, c.width), c.lines) << utf8(c.text) << " / " << c.width;
    }
}

TEST(LineBreak, NoLineIsWiderThanTheBoxAndNothingIsLost) {
    std::u32string text = U"TraceMonkey 是一种 trace-based JIT 编译器，它在 SpiderMonkey 解释器中记录热循环（hot loops）。";
    for (double width : {1.0, 2.0, 3.0, 5.0, 8.0, 13.0, 40.0}) {
        auto lines = pdf::break_lines(text, width, [](char32_t c) { return c < 0x80 ? 0.5 : 1.0; });
        ASSERT_TRUE(lines);
        std::u32string joined;
        for (const auto& l : *lines) {
            EXPECT_LE(l.width, width + 1e-9);
            joined += l.text;
        }
        std::u32string expected;
        for (char32_t c : text)
            if (c != U' ') expected += c;
        std::u32string got;
        for (char32_t c : joined)
            if (c != U' ') got += c;
        EXPECT_EQ(got, expected) << width;
    }
    EXPECT_FALSE(pdf::break_lines(U"字", 0.5, [](char32_t) { return 1.0; })) << "a character wider than the line";
}

// A blank document of the given number of pages.
pdf::Document blank(const TempDir& dir, int pages) {
    auto path = dir / "blank.pdf";
    testing_support::write_text_pdf(path, std::vector<std::vector<testing_support::TextSpot>>(pages));
    return pdf::Document::open(path.string());
}

struct Paper {
    TempDir dir;
    std::filesystem::path font = font_in(dir);
    pdf::Document doc;
    explicit Paper(const std::string& fixture) : doc(pdf::Document::open(dir.copy_fixture(fixture).string())) {}
    explicit Paper(int pages) : doc(blank(dir, pages)) {}
    std::filesystem::path save() {
        auto out = dir / "out.pdf";
        doc.save(out.string());
        return out;
    }
};

TEST(Textbox, WritesSearchableChineseInsideTheRectangle) {
    Paper paper(1);
    pdf::Typesetter setter(paper.doc, paper.font.string());
    auto page = paper.doc.load_page(0);
    const std::string text = "更新的翻译文本，用于检查排版。TraceMonkey 编译器把热循环记录下来并且编译成本地代码。";
    struct Box {
        fz_rect rect;
        pdf::Align align;
    };
    std::vector<Box> boxes = {{{72, 72, 300, 200}, pdf::Align::left}, {{320, 72, 520, 200}, pdf::Align::center}};
    for (const auto& b : boxes) EXPECT_GE(setter.insert_textbox(page, b.rect, text, 11, 1.2, b.align), 0);
    setter.finish();
    auto out = paper.save();
    EXPECT_TRUE(qpdf_check(out));
    EXPECT_LT(std::filesystem::file_size(out), 100'000u) << "the font is embedded as a subset";

    auto chars = page_chars(out, 0);
    for (const auto& b : boxes) {
        std::u32string got;
        for (const auto& c : chars) {
            if (!fz_is_point_inside_rect({(c.box.x0 + c.box.x1) / 2, (c.box.y0 + c.box.y1) / 2}, b.rect)) continue;
            EXPECT_TRUE(inside(c.box, b.rect)) << "U+" << std::hex << (unsigned)c.c;
            if (c.c != U' ') got += c.c;
        }
        std::string want = text;
        want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
        EXPECT_EQ(utf8(got), want);
    }
}

TEST(Textbox, ReturnsTheHeightLeftAndWritesNothingWhenTheTextDoesNotFit) {
    Paper paper(1);
    pdf::Typesetter setter(paper.doc, paper.font.string());
    auto page = paper.doc.load_page(0);
    fz_rect small{100, 600, 200, 620};
    double one_line = setter.insert_textbox(page, small, "短", 10);
    EXPECT_GT(one_line, 0);
    EXPECT_LT(one_line, 20 - 10);
    double more = setter.insert_textbox(page, {300, 600, 400, 620}, "这是一段在这个小小的矩形里放不下的很长很长很长很长的文字", 10);
    EXPECT_LT(more, 0);
    auto chars = page_chars(paper.save(), 0);
    EXPECT_EQ(text_in(chars, small), U"短");
    EXPECT_TRUE(text_in(chars, {300, 600, 400, 620}).empty());
}

TEST(Textbox, FailsOnEmptyTextNoAreaOrAMissingFont) {
    Paper paper(1);
    pdf::Typesetter setter(paper.doc, paper.font.string());
    auto page = paper.doc.load_page(0);
    EXPECT_THROW(setter.insert_textbox(page, {72, 72, 300, 200}, "", 11), pdf::Error);
    EXPECT_THROW(setter.insert_textbox(page, {72, 72, 72, 200}, "文字", 11), pdf::Error);
    EXPECT_THROW(setter.insert_textbox(page, {72, 200, 300, 72}, "文字", 11), pdf::Error);

    pdf::Typesetter missing(paper.doc, (paper.dir / "missing.ttf").string());
    EXPECT_THROW(missing.insert_textbox(page, {72, 72, 300, 200}, "文字", 11), pdf::Error);
    testing_support::write_file(paper.dir / "bad.ttf", "not a font at all");
    pdf::Typesetter bad(paper.doc, (paper.dir / "bad.ttf").string());
    EXPECT_THROW(bad.insert_textbox(page, {72, 72, 300, 200}, "文字", 11), pdf::Error);
}

TEST(Textbox, EmbedsTheFontOncePerDocument) {
    Paper paper(2);
    pdf::Typesetter setter(paper.doc, paper.font.string());
    for (int n : {0, 1, 0}) {
        auto page = paper.doc.load_page(n);
        EXPECT_GE(setter.insert_textbox(page, {72, 72, 300, 200}, "每页都有中文", 11), 0);
    }
    setter.finish();
    auto out = paper.save();
    auto saved = pdf::Document::open(out.string());
    fz_context* ctx = saved.ctx();
    int font_files = 0;
    pdf::guarded(ctx, [&] {
        for (int num = 1; num < pdf_xref_len(ctx, saved.pdf()); ++num) {
            pdf_obj* obj = pdf_load_object(ctx, saved.pdf(), num);
            if (pdf_dict_get(ctx, obj, PDF_NAME(FontFile2))) ++font_files;
            pdf_drop_obj(ctx, obj);
        }
    });
    EXPECT_EQ(font_files, 1);
    EXPECT_EQ(utf8(text_in(page_chars(out, 1), {72, 72, 300, 200})), "每页都有中文");
}

TEST(Redaction, RemovesTheTextUnderTheRectangleAndKeepsTheRestInPlace) {
    Paper paper("tracemonkey-pldi-09.pdf");
    auto before = page_chars(paper.dir / "tracemonkey-pldi-09.pdf", 1);
    auto page = paper.doc.load_page(1);
    // Every other text block of the page, as MuPDF sees them.
    std::vector<fz_rect> blocks;
    {
        fz_context* ctx = paper.doc.ctx();
        fz_stext_page* text = nullptr;
        pdf::guarded(ctx, [&] { text = fz_new_stext_page_from_page(ctx, page.page(), nullptr); });
        int k = 0;
        for (fz_stext_block* b = text->first_block; b; b = b->next) {
            if (b->type == FZ_STEXT_BLOCK_TEXT && k++ % 2 == 0) blocks.push_back(b->bbox);
        }
        fz_drop_stext_page(ctx, text);
    }
    ASSERT_GT(blocks.size(), 5u);
    for (const auto& r : blocks) pdf::redact_rect(page, r);
    EXPECT_THROW(pdf::redact_rect(page, {10, 10, 10, 50}), pdf::Error);
    auto out = paper.save();
    EXPECT_TRUE(qpdf_check(out));

    auto after = page_chars(out, 1);
    for (const auto& r : blocks) EXPECT_TRUE(text_in(after, r).empty());
    // Characters well away from the redacted blocks stay exactly where they were.
    size_t kept = 0, moved = 0;
    for (const auto& c : before) {
        bool near = false;
        for (const auto& r : blocks) near = near || !fz_is_empty_rect(fz_intersect_rect(fz_expand_rect(r, 1), c.box));
        // Zero-width tails of expanded ligatures have no position of their own.
        if (near || c.box.x1 - c.box.x0 < 0.01) continue;
        ++kept;
        bool found = false;
        for (const auto& a : after) {
            found = found || (a.c == c.c && std::abs(a.box.x0 - c.box.x0) < 0.05 && std::abs(a.box.y0 - c.box.y0) < 0.05);
        }
        if (!found) ++moved;
    }
    EXPECT_GT(kept, 500u);
    EXPECT_EQ(moved, 0u);
}

}  // namespace
