// The page block analysis over small generated pages: vertical rules from the drawings, text
// blocks replaced by the layout containers they hold, and the failures of a page.
#include "need/tranpdf/page_blocks.h"

#include "support/files.h"
#include "support/pdf_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

using need::tranpdf::PageBlock;
using need::tranpdf::Spell;
using need::tranpdf::VerLine;
using testing_support::TempDir;

namespace {

const std::vector<std::string> dictionary = {
    "apple", "banana", "cherry", "damson", "elder", "fig", "grape", "hazel", "iris", "jasmine",
    "kiwi", "lemon", "mango", "nutmeg", "olive", "peach", "quince", "raisin", "sage", "thyme"};

const Spell& checker() {
    static const Spell s(dictionary);
    return s;
}

// n distinct dictionary words, one line.
std::string words(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? " " : "") + dictionary[static_cast<std::size_t>(i)];
    return out;
}

// A generated one-page PDF (612 x 792) opened with MuPDF.
struct GeneratedPage {
    TempDir dir;
    pdf::Document doc;
    pdf::Page page;
    explicit GeneratedPage(const std::string& content)
        : doc(open(dir, content)), page(doc.load_page(0)) {}
    static pdf::Document open(const TempDir& dir, const std::string& content) {
        auto path = dir / "page.pdf";
        testing_support::write_file(path, testing_support::make_pdf({{content}}));
        return pdf::Document::open(path.string());
    }
};

// A layout container at a box in page coordinates (top left origin), on a 792-point page.
layout::TextContainer container(double x0, double top, double x1, double bottom, const std::string& text) {
    return layout::TextContainer{x0, 792 - bottom, x1, 792 - top, text + "\n"};
}

layout::LayoutPage layout_of(std::vector<layout::TextContainer> containers) {
    layout::LayoutPage lp;
    lp.height = 792;
    lp.containers = std::move(containers);
    return lp;
}

TEST(VerLines, Table) {
    struct Case {
        const char* what;
        std::string content;  // PDF coordinates: page y = 792 - PDF y
        std::vector<VerLine> rules;
    };
    const Case cases[] = {
        {"no drawings", "", {}},
        {"horizontal, slanted and curved lines",
         "100 100 m 300 100 l S 100 100 m 200 200 l S 100 100 m 150 150 200 100 250 150 c S", {}},
        {"from (100, 300) to (100, 200)", "100 492 m 100 592 l S", {{100, 200, 100}}},
        {"from (100, 200) to (100, 300)", "100 592 m 100 492 l S", {{100, 200, 100}}},
        {"x differing by 0.001", "100 592 m 100.001 492 l S", {}},
        {"both ends in one point", "100 492 m 100 492 l S", {{100, 300, 0}}},
        {"a rectangle drawn with re", "100 400 50 80 re S 300 400 50 80 re f", {}},
        {"filled and stroked: one path", "50 492 m 50 592 l B", {{50, 200, 100}}},
        {"drawing order kept",
         "200 100 m 200 50 l S 10 700 m 10 600 l S 200 100 m 200 50 l S",
         {{200, 692, 50}, {10, 92, 100}, {200, 692, 50}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GeneratedPage g(c.content);
        auto a = need::tranpdf::analyse_page(g.page, layout_of({}), checker());
        ASSERT_EQ(a.ver_lines.size(), c.rules.size());
        for (std::size_t i = 0; i < c.rules.size(); ++i) {
            EXPECT_DOUBLE_EQ(a.ver_lines[i].x, c.rules[i].x);
            EXPECT_DOUBLE_EQ(a.ver_lines[i].top, c.rules[i].top);
            EXPECT_DOUBLE_EQ(a.ver_lines[i].length, c.rules[i].length);
        }
    }
}

// A page with one text block of three lines (its box is read back from MuPDF) and layout
// containers placed relative to that box.
TEST(PageBlocks, ContainersInsideATextBlock) {
    const std::string content = testing_support::text_at(72, 700, words(18)) +
                                testing_support::text_at(72, 688, words(18)) +
                                testing_support::text_at(72, 676, words(3));
    GeneratedPage g(content);
    auto blocks = pdf::text_blocks(g.page);
    ASSERT_EQ(blocks.size(), 1u);
    const pdf::TextBlock t = blocks[0];
    const double x0 = t.x0, y0 = t.y0, x1 = t.x1, y1 = t.y1;

    struct Case {
        const char* what;
        std::vector<layout::TextContainer> containers;
        std::vector<std::string> expected;  // texts of the page blocks; "T" is the text block
    };
    const std::string w16 = words(16), w15 = words(15), w3 = words(3), w17 = words(17);
    const Case cases[] = {
        {"no containers", {}, {"T"}},
        {"one large and two small ones stay one block",
         {container(x0, y0, x1, y0 + 10, w16), container(x0, y0 + 12, x1, y0 + 20, w3),
          container(x0, y0 + 22, x1, y1, w3)},
         {"T"}},
        {"two of 16 words and one of 3: all three, in layout order",
         {container(x0, y0 + 22, x1, y1, w3), container(x0, y0, x1, y0 + 10, w16),
          container(x0, y0 + 12, x1, y0 + 20, w17)},
         {w3, w16, w17}},
        {"exactly 15 words do not count",
         {container(x0, y0, x1, y0 + 10, w15), container(x0, y0 + 12, x1, y1, w16)},
         {"T"}},
        {"left edge 0.99 outside is inside",
         {container(x0 - 0.99, y0, x1, y0 + 10, w16), container(x0, y0 + 12, x1, y1, w17)},
         {w16, w17}},
        {"left edge 1 outside is not",
         {container(x0 - 1, y0, x1, y0 + 10, w16), container(x0, y0 + 12, x1, y1, w17)},
         {"T"}},
        {"top edge 1 outside is not",
         {container(x0, y0 - 1, x1, y0 + 10, w16), container(x0, y0 + 12, x1, y1, w17)},
         {"T"}},
        {"right edge 1 outside is not",
         {container(x0, y0, x1 + 1, y0 + 10, w16), container(x0, y0 + 12, x1, y1, w17)},
         {"T"}},
        {"bottom edge 1 outside is not",
         {container(x0, y0, x1, y0 + 10, w16), container(x0, y0 + 12, x1, y1 + 1, w17)},
         {"T"}},
        {"a container elsewhere is not listed",
         {container(x0, y0, x1, y0 + 10, w16), container(x0, y0 + 12, x1, y1, w17),
          container(300, 500, 400, 520, w17)},
         {w16, w17}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = need::tranpdf::analyse_page(g.page, layout_of(c.containers), checker());
        ASSERT_EQ(a.page_blocks.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const PageBlock& b = a.page_blocks[i];
            if (c.expected[i] == "T") {
                EXPECT_EQ(b.text, t.text);
                EXPECT_EQ(b.box.x0, x0);
                EXPECT_EQ(b.box.y1, y1);
                EXPECT_EQ(b.words, need::tranpdf::count_word1(t.text, checker()));
            } else {
                EXPECT_EQ(b.text, c.expected[i] + "\n");
                EXPECT_EQ(b.words, need::tranpdf::count_word1(b.text, checker()));
            }
        }
    }
}

TEST(PageBlocks, ImagesAreLeftOut) {
    GeneratedPage g("q 100 0 0 100 50 600 cm /Im1 Do Q\n" + testing_support::text_at(72, 300, words(5)));
    auto blocks = pdf::text_blocks(g.page);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].type, 1);
    auto a = need::tranpdf::analyse_page(g.page, layout_of({}), checker());
    ASSERT_EQ(a.page_blocks.size(), 1u);
    EXPECT_EQ(a.page_blocks[0].text, words(5) + "\n");
    EXPECT_EQ(a.page_blocks[0].words, 5);
}

TEST(PageBlocks, APageWithoutTextBlocksHasNone) {
    GeneratedPage g("100 100 m 200 200 l S");
    auto a = need::tranpdf::analyse_page(
        g.page,
        layout_of({container(0, 0, 612, 396, words(16)), container(0, 396, 612, 792, words(17))}),
        checker());
    EXPECT_TRUE(a.page_blocks.empty());
}

TEST(PageBlocks, EachTextBlockStaysWithoutContainers) {
    GeneratedPage g(testing_support::text_at(72, 700, words(4)) + testing_support::text_at(72, 200, words(6)));
    auto a = need::tranpdf::analyse_page(g.page, layout_of({}), checker());
    ASSERT_EQ(a.page_blocks.size(), 2u);
    EXPECT_EQ(a.page_blocks[0].words, 4);
    EXPECT_EQ(a.page_blocks[1].words, 6);
}

// Two overlapping text blocks that both hold the same two large containers list them twice.
TEST(PageBlocks, DuplicatesAreKept) {
    std::vector<pdf::TextBlock> blocks = {{100, 100, 300, 300, "first\n", 0, 0},
                                          {150, 150, 350, 350, "second\n", 1, 0},
                                          {0, 0, 50, 50, "picture", 2, 1}};
    auto lp = layout_of({container(160, 160, 290, 200, words(16)), container(160, 210, 290, 290, words(17))});
    auto out = need::tranpdf::page_blocks(blocks, lp, checker());
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].text, words(16) + "\n");
    EXPECT_EQ(out[1].text, words(17) + "\n");
    EXPECT_EQ(out[2].text, words(16) + "\n");
    EXPECT_EQ(out[3].text, words(17) + "\n");
    EXPECT_DOUBLE_EQ(out[0].box.y0, 160);
    EXPECT_DOUBLE_EQ(out[0].box.y1, 200);
}

// A page MuPDF cannot read fails on its own: its layout page records the failure, and its
// analysis throws, while the other pages are analysed.
TEST(PageBlocks, AnUnreadablePageFailsAlone) {
    TempDir dir;
    // Both pages hang under a node of the page tree that counts only one, so MuPDF cannot find
    // the second (the cross-reference table is off after the edit, which MuPDF repairs).
    testing_support::PdfExtras extras;
    extras.objects.push_back("<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 7 0 R] /Count 1 >>");
    const std::string page = testing_support::text_at(72, 700, words(4));
    std::string bytes = testing_support::make_pdf({{page}, {page}}, extras);
    const std::string kids = "/Kids [5 0 R 7 0 R ]";
    auto at = bytes.find(kids);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, kids.size(), "/Kids [" + std::to_string(testing_support::first_extra_object(2)) + " 0 R]");
    testing_support::write_file(dir / "short.pdf", bytes);
    auto doc = pdf::Document::open((dir / "short.pdf").string());
    ASSERT_EQ(doc.page_count(), 2);
    auto layouts = layout::analyse(doc);
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_FALSE(layouts[0].failed());
    EXPECT_TRUE(layouts[1].failed());
    EXPECT_EQ(need::tranpdf::analyse_page(doc.load_page(0), layouts[0], checker()).page_blocks.size(), 1u);
    EXPECT_THROW(doc.load_page(1), pdf::Error);
    // A layout page that failed fails the analysis of its page too.
    EXPECT_THROW(need::tranpdf::analyse_page(doc.load_page(0), layouts[1], checker()), pdf::Error);
}

}  // namespace
