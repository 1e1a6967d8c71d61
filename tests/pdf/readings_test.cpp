// The page readings against what python3-fitz (the same MuPDF release) reports for the shared
// fixtures: text blocks (text exactly) and line segments, coordinates within 0.01.
#include "pdf/page_reading.h"
#include "support/files.h"
#include "support/golden.h"
#include "support/pdf_builder.h"

#include <gtest/gtest.h>

using testing_support::fixture;

namespace {

class Readings : public testing::TestWithParam<std::string> {};

TEST_P(Readings, MatchTheReferenceReaderOnEveryPage) {
    const std::string name = GetParam();
    nlohmann::json golden = testing_support::read_golden(name);
    auto doc = pdf::Document::open(fixture(name).string());
    ASSERT_EQ(doc.page_count(), static_cast<int>(golden["pages"].size()));
    for (int i = 0; i < doc.page_count(); ++i) {
        SCOPED_TRACE(name + " page " + std::to_string(i));
        const auto& g = golden["pages"][i];
        auto page = doc.load_page(i);
        // Each reading on its own, and both from one run of the page: the same either way.
        pdf::PageReading both = pdf::read_page(page);
        for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way ? "one run" : "apart");
        auto blocks = way ? both.text_blocks : pdf::text_blocks(page);
        ASSERT_EQ(blocks.size(), g["blocks"].size());
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            const auto& want = g["blocks"][k];
            const auto& got = blocks[k];
            EXPECT_EQ(got.text, want[4].get<std::string>()) << "block " << k;
            EXPECT_EQ(got.number, want[5].get<int>()) << "block " << k;
            EXPECT_EQ(got.type, want[6].get<int>()) << "block " << k;
            EXPECT_NEAR(got.x0, want[0].get<double>(), 0.01) << "block " << k;
            EXPECT_NEAR(got.y0, want[1].get<double>(), 0.01) << "block " << k;
            EXPECT_NEAR(got.x1, want[2].get<double>(), 0.01) << "block " << k;
            EXPECT_NEAR(got.y1, want[3].get<double>(), 0.01) << "block " << k;
        }

        std::vector<double> lines;
        for (const auto& path : way ? both.drawings : pdf::drawings(page))
            for (const auto& item : path.items)
                if (item.kind == pdf::PathItem::Kind::line)
                    lines.insert(lines.end(), {item.p[0].x, item.p[0].y, item.p[1].x, item.p[1].y});
        const auto& want = g["lines"];
        ASSERT_EQ(lines.size(), want.size());
        int off = 0;
        for (std::size_t k = 0; k < lines.size(); ++k)
            if (std::abs(lines[k] - want[k].get<double>()) > 0.01 && off++ < 5)
                ADD_FAILURE() << "segment " << k / 4 << ": " << lines[k] << " vs " << want[k];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Readings, testing::ValuesIn(testing_support::golden_fixtures()),
                         testing_support::fixture_test_name);

// A rotated page reads as if it were not rotated (as the reference reader reads it): the
// coordinates stay those of the unrotated page, which is where the program writes later.
TEST(Readings, RotationDoesNotMoveCoordinates) {
    testing_support::TempDir dir;
    std::string content = testing_support::text_at(72, 700, "Rotated words") + "100 500 m 100 600 l S\n";
    for (int rotate : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotate);
        auto path = dir / ("r" + std::to_string(rotate) + ".pdf");
        testing_support::write_file(path, testing_support::make_pdf({{content, 612, 792, rotate}}));
        auto doc = pdf::Document::open(path.string());
        auto page = doc.load_page(0);
        auto blocks = pdf::text_blocks(page);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].text, "Rotated words\n");
        EXPECT_NEAR(blocks[0].x0, 72, 0.01);
        EXPECT_NEAR(blocks[0].y0, 81.25, 0.01);
        EXPECT_NEAR(blocks[0].x1, 136.47, 0.01);
        EXPECT_NEAR(blocks[0].y1, 94.99, 0.01);
        auto paths = pdf::drawings(page);
        ASSERT_EQ(paths.size(), 1u);
        ASSERT_EQ(paths[0].items.size(), 1u);
        EXPECT_FLOAT_EQ(paths[0].items[0].p[0].x, 100);
        EXPECT_FLOAT_EQ(paths[0].items[0].p[0].y, 292);
        EXPECT_FLOAT_EQ(paths[0].items[0].p[1].x, 100);
        EXPECT_FLOAT_EQ(paths[0].items[0].p[1].y, 192);
    }
}

}  // namespace
