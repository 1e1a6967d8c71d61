// Pages made to exhaust the layout analysis: each is analysed in memory that follows its
// content, and its text comes out.
#include "layout/grouping.h"
#include "layout/layout.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

using testing_support::hostile;

namespace {

struct HostilePage {
    const char* file;
    std::size_t containers;  // what the analysis finds on its only page
    const char* first_text;  // the text of the first container in layout order
};

TEST(HostilePages, AreAnalysedWithTheirText) {
    const HostilePage pages[] = {
        // A page of a million points square (the grid once grew with the area), and of 4e7
        // (its grid could not be allocated, and the whole document was rejected).
        {"mediabox-1e6.pdf", 2, "The quick brown fox jumps over the lazy dog and other animals\n"},
        {"mediabox-4e7.pdf", 2, "The quick brown fox jumps over the lazy dog and other animals\n"},
        // Values at the end of the int range in the font encoding and the page rotation.
        {"differences-intmax.pdf", 2, "The quick brown fox jumps over the lazy dog and other animals\n"},
        {"rotate-intmax.pdf", 2, "The quick brown fox jumps over the lazy dog and other animals\n"},
        // Thousands of boxes: ordered band by band instead of pair by pair.
        {"many-boxes-6000.pdf", 5774, "ab\n"},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.file);
        const std::vector<layout::LayoutPage> layout = layout::analyse(hostile(p.file).string());
        ASSERT_EQ(layout.size(), 1u);
        EXPECT_FALSE(layout[0].failed()) << layout[0].error;
        ASSERT_EQ(layout[0].containers.size(), p.containers);
        EXPECT_EQ(layout[0].containers[0].text, p.first_text);
    }
}

TEST(HostilePages, ADamagedStreamOfManyBoxesFinishes) {
    const std::vector<layout::LayoutPage> layout = layout::analyse(hostile("many-boxes-mutant.pdf").string());
    ASSERT_EQ(layout.size(), 1u);
    EXPECT_GT(layout[0].containers.size(), 10000u);
}

TEST(HostilePages, APageCountOfTheFileIsNotTrusted) {
    for (const char* name : {"page-count-intmax.pdf", "page-count-1e6.pdf"}) {
        SCOPED_TRACE(name);
        const std::vector<layout::LayoutPage> layout = layout::analyse(hostile(name).string());
        ASSERT_EQ(layout.size(), 1u);
        EXPECT_FALSE(layout[0].failed());
    }
}

// Boxes in a grid of `rows` by `cols` cells of 10 x 4 points, one line each.
struct Grid {
    std::vector<layout::TextLine> lines;
    std::vector<layout::TextBox> boxes;
    Grid(int rows, int cols) {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                layout::Rect box{c * 12.0, 2000 - r * 6.0, c * 12.0 + 10, 2000 - r * 6.0 + 4};
                lines.push_back(layout::TextLine{box, "x", box.x1});
                boxes.push_back(layout::TextBox{box, {static_cast<int>(lines.size()) - 1}});
            }
        }
    }
};

TEST(BoxOrder, ManyBoxesAreOrderedInBandsFromTheTop) {
    // 30 rows of 40 boxes: 1200 boxes, more than are ordered in one piece.
    Grid g(30, 40);
    const std::vector<int> order = layout::order_boxes(g.boxes, g.lines, layout::Rect{0, 0, 600, 2100});
    // Every box once.
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> all(g.boxes.size());
    std::iota(all.begin(), all.end(), 0);
    ASSERT_EQ(sorted, all);
    // Rows are numbered from the top, 10 rows to a band of 400: no box of a lower band comes
    // before one of a band above it.
    int band = 0;
    for (int b : order) {
        const int row_band = (b / 40) / 10;
        EXPECT_GE(row_band, band) << "box " << b;
        band = std::max(band, row_band);
    }
}

}  // namespace
