#include "pdf/line_break.h"
#include "pdf/redaction.h"
#include "pdf/textbox.h"
#include "support/files.h"
#include "support/page_text.h"
#include "support/pdf_probe.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using testing_support::DrawnGlyph;
using testing_support::PageChar;
using testing_support::dark_pixels;
using testing_support::drawn_glyphs;
using testing_support::TempDir;
using testing_support::is_han;
using testing_support::is_latin_letter;
using testing_support::page_chars;
using testing_support::qpdf_check;
using testing_support::text_in;

const char* const kDroid = testing_support::kChineseFont;
// Has ﬁ but not ﬀ, nor Chinese (fonts-dejavu-core).
const char* const kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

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
    EXPECT_EQ(qpdf_check(out), 0);
    EXPECT_LT(std::filesystem::file_size(out), 100'000u) << "the font is embedded as a subset";

    auto chars = page_chars(out, 0);
    for (const auto& b : boxes) {
        std::u32string got;
        for (const auto& c : chars) {
            if (!fz_is_point_inside_rect({(c.box.x0 + c.box.x1) / 2, (c.box.y0 + c.box.y1) / 2}, b.rect)) continue;
            if (c.c != U' ') got += c.c;
        }
        std::string want = text;
        want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
        EXPECT_EQ(utf8(got), want);
    }
    // The outline of every glyph lies inside its rectangle.
    for (const DrawnGlyph& g : drawn_glyphs(out, 0)) {
        bool placed = std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) { return inside(g.ink, b.rect); });
        EXPECT_TRUE(placed) << "U+" << std::hex << static_cast<unsigned>(g.c);
    }
}

TEST(Textbox, ReturnsTheHeightLeftAndWritesNothingWhenTheTextDoesNotFit) {
    Paper paper(1);
    pdf::Typesetter setter(paper.doc, paper.font.string());
    auto page = paper.doc.load_page(0);
    fz_rect one_line_box{100, 600, 200, 620};
    double one_line = setter.insert_textbox(page, one_line_box, "短", 10);
    EXPECT_GT(one_line, 0);
    EXPECT_LT(one_line, 20 - 10 * 0.8) << "a Chinese character is most of an em tall";
    double more = setter.insert_textbox(page, {300, 600, 400, 620}, "这是一段在这个小小的矩形里放不下的很长很长很长很长的文字", 10);
    EXPECT_LT(more, 0);
    auto chars = page_chars(paper.save(), 0);
    EXPECT_EQ(text_in(chars, one_line_box), U"短");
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

// How each font a page uses is stored: its name and whether the document holds its glyphs.
struct PageFont {
    std::string name;
    bool embedded = false;
    bool type3 = false;
};

std::vector<PageFont> page_fonts(const std::filesystem::path& path, int number) {
    auto doc = pdf::Document::open(path.string());
    auto page = doc.load_page(number);
    fz_context* ctx = doc.ctx();
    std::vector<PageFont> out;
    pdf::guarded(ctx, [&] {
        pdf_obj* fonts = pdf_dict_getp(ctx, page.pdf()->obj, "Resources/Font");
        for (int k = 0; k < pdf_dict_len(ctx, fonts); ++k) {
            pdf_obj* font = pdf_dict_get_val(ctx, fonts, k);
            pdf_obj* descendant = pdf_array_get(ctx, pdf_dict_get(ctx, font, PDF_NAME(DescendantFonts)), 0);
            pdf_obj* descriptor = pdf_dict_get(ctx, descendant ? descendant : font, PDF_NAME(FontDescriptor));
            PageFont f;
            f.name = pdf_to_name(ctx, pdf_dict_get(ctx, font, PDF_NAME(BaseFont)));
            f.type3 = pdf_name_eq(ctx, pdf_dict_get(ctx, font, PDF_NAME(Subtype)), PDF_NAME(Type3));
            f.embedded = f.type3 || pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile)) ||
                         pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile2)) || pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile3));
            out.push_back(f);
        }
    });
    return out;
}

bool subset_name(const std::string& name) {
    if (name.size() < 8 || name[6] != '+') return false;
    return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string without_blanks(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

// Every glyph drawn inside the rectangle leaves ink there when the page is rendered.
void expect_ink_for_every_glyph(const std::filesystem::path& out, const fz_rect& block) {
    for (const DrawnGlyph& g : drawn_glyphs(out, 0)) {
        if (g.c == U' ' || !fz_is_point_inside_rect({(g.ink.x0 + g.ink.x1) / 2, (g.ink.y0 + g.ink.y1) / 2}, block)) continue;
        EXPECT_GT(dark_pixels(out, 0, g.ink), 0) << "U+" << std::hex << static_cast<unsigned>(g.c) << " in " << g.font;
    }
}

// The typesetter reads its fonts without copying them; the document still needs their bytes
// after the typesetter is gone, both where nothing was cut down to a subset (the document keeps
// the whole font) and to save. Two font files used on one document stay two fonts.
TEST(Textbox, FontsOutliveTheTypesetterAndStayApart) {
    Paper paper(1);
    const fz_rect chinese{72, 72, 300, 200};
    const fz_rect latin{320, 72, 520, 200};
    {
        auto page = paper.doc.load_page(0);
        pdf::Typesetter droid(paper.doc, paper.font.string(), {});
        pdf::Typesetter mono(paper.doc, kMono, {});
        EXPECT_GE(droid.insert_textbox(page, chinese, "整个字体", 11), 0);
        EXPECT_GE(mono.insert_textbox(page, latin, "Whole font", 11), 0);
    }
    auto out = paper.save();
    EXPECT_EQ(qpdf_check(out), 0);
    EXPECT_GT(std::filesystem::file_size(out), 1'000'000u) << "the whole Chinese font is kept";
    auto chars = page_chars(out, 0);
    EXPECT_EQ(utf8(text_in(chars, chinese)), "整个字体");
    EXPECT_EQ(without_blanks(utf8(text_in(chars, latin))), "Wholefont");
    auto fonts = page_fonts(out, 0);
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_NE(fonts[0].name, fonts[1].name);
    EXPECT_TRUE(fonts[0].embedded && fonts[1].embedded);
    expect_ink_for_every_glyph(out, chinese);
    expect_ink_for_every_glyph(out, latin);
}

// The page drawn in gray at twice its size, the samples only.
std::vector<unsigned char> rendered(const pdf::Page& page) {
    fz_context* ctx = page.ctx();
    std::vector<unsigned char> out;
    fz_pixmap* pix = nullptr;
    pdf::guarded(ctx, [&] { pix = fz_new_pixmap_from_page(ctx, page.page(), fz_scale(2, 2), fz_device_gray(ctx), 0); });
    out.assign(fz_pixmap_samples(ctx, pix),
               fz_pixmap_samples(ctx, pix) + static_cast<size_t>(fz_pixmap_stride(ctx, pix)) * fz_pixmap_height(ctx, pix));
    fz_drop_pixmap(ctx, pix);
    return out;
}

// The subset numbers its glyphs anew; the page, which still names them by their ids in the
// whole font, must draw exactly what it drew with the whole font.
TEST(Textbox, TheSubsetDrawsTheSameGlyphsAsTheWholeFont) {
    Paper paper(1);
    pdf::Typesetter setter(paper.doc, paper.font.string());
    auto page = paper.doc.load_page(0);
    EXPECT_GE(setter.insert_textbox(page, {72, 72, 300, 300}, "译文排版：字体子集重新编号后字形不变。Glyphs 2009 ①→∑", 11), 0);
    EXPECT_GE(setter.insert_textbox(page, {320, 72, 520, 300}, "最后一个字形龘与最前面的字形", 11), 0);
    const std::vector<unsigned char> whole = rendered(page);
    setter.finish();
    auto out = paper.save();
    EXPECT_LT(std::filesystem::file_size(out), 100'000u);
    auto saved = pdf::Document::open(out.string());
    const std::vector<unsigned char> subset = rendered(saved.load_page(0));
    ASSERT_EQ(subset.size(), whole.size());
    // Only the hinting, which the subset drops, may move an edge by a shade.
    size_t inked = 0, differ = 0;
    for (size_t k = 0; k < whole.size(); ++k) {
        inked += whole[k] < 128;
        differ += std::abs(whole[k] - subset[k]) >= 128;
    }
    EXPECT_GT(inked, 1000u) << "the page shows text";
    EXPECT_LT(differ, inked / 50) << "the subset draws other glyphs";
}

TEST(Textbox, SymbolsTheChineseFontLacksAreDrawnAndCopyOutAsThemselves) {
    Paper paper(1);
    pdf::Typesetter setter(paper.doc, paper.font.string());  // the system's fallback fonts
    auto page = paper.doc.load_page(0);
    const std::string text = "10−22 α β ω Ω ≤ ≥ … μm ∼ → ℃ ① ﬁ ‘单’ “双” — ½ €";
    fz_rect block{72, 72, 520, 200};
    ASSERT_GE(setter.insert_textbox(page, block, text, 11), 0);
    setter.finish();
    auto out = paper.save();
    EXPECT_EQ(qpdf_check(out), 0);

    EXPECT_EQ(utf8(text_in(page_chars(out, 0, true), block)), text);
    auto glyphs = drawn_glyphs(out, 0);
    size_t drawn = std::count_if(glyphs.begin(), glyphs.end(), [](const DrawnGlyph& g) { return g.c != U' '; });
    EXPECT_EQ(drawn, text::to_u32(without_blanks(text)).size());
    expect_ink_for_every_glyph(out, block);
    for (const DrawnGlyph& g : glyphs) {
        EXPECT_TRUE(inside(g.ink, block)) << "U+" << std::hex << static_cast<unsigned>(g.c);
    }

    auto fonts = page_fonts(out, 0);
    EXPECT_GE(fonts.size(), 2u) << "the Chinese font and at least one fallback";
    for (const auto& f : fonts) {
        EXPECT_TRUE(f.embedded) << f.name;
        EXPECT_FALSE(f.type3) << "every character of the text has a font";
        EXPECT_TRUE(subset_name(f.name)) << f.name;
    }
}

TEST(Textbox, CharactersNoFontHasAreBoxesAndLigaturesFallBackOnTheirLetters) {
    struct Case {
        std::vector<std::string> fallbacks;
        std::string text;
        std::string copied;  // what the text reads as, blanks left out
        size_t glyphs;       // how many glyphs draw it
        bool box;            // whether a box font is used
    };
    const std::vector<Case> cases = {
        {{}, "中α文", "中α文", 3, true},                      // only the Chinese font: α is a box
        {{}, "甲𝛂乙α丙", "甲𝛂乙α丙", 5, true},                 // two boxes, each copies as its own character
        {{kMono}, "中α文", "中α文", 3, false},                // the fallback has α
        {{kMono}, "ﬀ ﬁ", "ffﬁ", 3, false},                    // ﬀ is set as f f, ﬁ the font has
        {{kMono, "/nonexistent.ttf"}, "a\tb\r", "ab", 2, false},  // a tab is a blank, a carriage return nothing
        {{}, "ﬀ", "ﬀ", 1, true},                              // no f either: a box
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Paper paper(1);
        pdf::Typesetter setter(paper.doc, paper.font.string(), c.fallbacks);
        auto page = paper.doc.load_page(0);
        fz_rect block{72, 72, 300, 120};
        ASSERT_GE(setter.insert_textbox(page, block, c.text, 12), 0);
        setter.finish();
        auto out = paper.save();
        EXPECT_EQ(qpdf_check(out), 0);
        EXPECT_EQ(without_blanks(utf8(text_in(page_chars(out, 0, true), block))), c.copied);
        auto glyphs = drawn_glyphs(out, 0);
        EXPECT_EQ(std::count_if(glyphs.begin(), glyphs.end(), [](const DrawnGlyph& g) { return g.c != U' '; }), c.glyphs);
        expect_ink_for_every_glyph(out, block);
        bool box = false;
        for (const auto& f : page_fonts(out, 0)) {
            EXPECT_TRUE(f.embedded) << f.name;
            box = box || f.type3;
        }
        EXPECT_EQ(box, c.box);
    }
}

// The largest whole size from `start` down at which the text fits, as the page loop tries them;
// 0 when none does.
int fitted_size(pdf::Typesetter& setter, const pdf::Page& page, const fz_rect& rect, const std::string& text, int start) {
    for (int size = start; size >= 1; --size) {
        if (setter.insert_textbox(page, rect, text, size, 1.2) >= 0) return size;
    }
    return 0;
}

TEST(Textbox, ShortBlocksKeepTheBodySizeAndEveryBlockGetsTheLargestSizeThatFits) {
    // The Chinese glyphs of Droid Sans Fallback used here reach from 0.1 em below the baseline
    // to 0.81 above it, so n lines at size s need s × (1.2 × (n - 1) + 0.91) points.
    struct Case {
        double height;
        std::string text;  // one line per "\n"
        int size;
    };
    const std::vector<Case> cases = {
        {12, "一行译文", 9},            // a one-line block as tall as its English is not shrunk
        {8.5, "页眉的一行", 9},         // a running head
        {7.5, "页眉的一行", 8},
        {6.5, "页眉的一行", 7},
        {22, "两行\n译文", 9},          // 9 × 2.11 = 19
        {18, "两行\n译文", 8},
        {60, "五\n行\n的\n译\n文", 9},  // 9 × 5.65 = 50.9
        {50, "五\n行\n的\n译\n文", 8},
        {40, "五\n行\n的\n译\n文", 7},
        {0.5, "字", 0},                 // does not fit at all
    };
    Paper paper(1);
    pdf::Typesetter setter(paper.doc, paper.font.string());
    auto page = paper.doc.load_page(0);
    float y = 40;
    std::vector<fz_rect> blocks;
    for (const auto& c : cases) {
        fz_rect rect{72, y, 400, y + static_cast<float>(c.height)};
        EXPECT_EQ(fitted_size(setter, page, rect, c.text, 9), c.size) << c.height << " pt: " << c.text;
        blocks.push_back(rect);
        y += static_cast<float>(c.height) + 10;
    }
    setter.finish();
    auto out = paper.save();
    for (const DrawnGlyph& g : drawn_glyphs(out, 0)) {
        bool placed = std::any_of(blocks.begin(), blocks.end(), [&](const fz_rect& r) { return inside(g.ink, r); });
        EXPECT_TRUE(placed) << "U+" << std::hex << static_cast<unsigned>(g.c) << " sticks out of its block";
    }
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
    EXPECT_EQ(qpdf_check(out), 0);

    auto after = page_chars(out, 1);
    for (const auto& r : blocks) EXPECT_TRUE(text_in(after, r).empty());
    // Characters well away from the redacted blocks stay exactly where they were.
    size_t kept = 0, moved = 0;
    for (const auto& c : before) {
        bool close = false;
        for (const auto& r : blocks) close = close || !fz_is_empty_rect(fz_intersect_rect(fz_expand_rect(r, 1), c.box));
        // Zero-width tails of expanded ligatures have no position of their own.
        if (close || c.box.x1 - c.box.x0 < 0.01) continue;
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
