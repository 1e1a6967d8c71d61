// The layout analysis against pdfminer.six's on the shared fixtures: the share of its text
// containers that have a counterpart with the same text (white space folded) and a box within
// one point, and the same order of those counterparts.
#include "layout/layout.h"
#include "platform/interrupt.h"
#include "support/files.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

using testing_support::fixture;

namespace {

std::string fold(const std::string& s) {
    std::istringstream in(s);
    std::string word, out;
    while (in >> word) out += (out.empty() ? "" : " ") + word;
    return out;
}

class Containers : public testing::TestWithParam<std::string> {};

TEST_P(Containers, AgreeWithTheReferenceAnalysis) {
    const std::string name = GetParam();
    nlohmann::json golden = testing_support::read_golden(name);
    if (golden["pages"].empty() || golden["pages"][0]["containers"].is_null())
        GTEST_SKIP() << "the reference analysis cannot read " << name;
    auto pages = layout::analyse(fixture(name).string());
    ASSERT_EQ(pages.size(), golden["pages"].size());
    int total = 0, matched = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(name + " page " + std::to_string(i));
        const auto& lp = pages[i];
        ASSERT_FALSE(lp.failed()) << lp.error;
        std::vector<bool> used(lp.containers.size(), false);
        std::vector<std::size_t> order;  // our index of each matched reference container
        for (const auto& want : golden["pages"][i]["containers"]) {
            ++total;
            std::string text = fold(want[4].get<std::string>());
            for (std::size_t k = 0; k < lp.containers.size(); ++k) {
                const auto& c = lp.containers[k];
                double box[4] = {c.x0, lp.height - c.y1, c.x1, lp.height - c.y0};
                bool near = true;
                for (int e = 0; e < 4; ++e) near = near && std::abs(box[e] - want[e].get<double>()) <= 1;
                if (used[k] || !near || fold(c.text) != text) continue;
                used[k] = true;
                order.push_back(k);
                ++matched;
                break;
            }
        }
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "matched containers out of order";
    }
    double share = total ? 100.0 * matched / total : 100.0;
    std::cout << "[ figure   ] " << name << ": " << matched << " of " << total
              << " reference containers matched (" << share << " %)\n";
    RecordProperty("matched_percent", std::to_string(share));
    if (name == "jo.pdf") {
        // Vertical Japanese text without a ToUnicode map: the reference build lacks the
        // character-collection tables and writes "(cid:N)" for every glyph, so even blank
        // ideographic spaces read as text there and lines group differently. We give the
        // characters (as pdfminer.six does with its tables); only the count is reported.
        return;
    }
    EXPECT_GE(share, 95.0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Containers, testing::ValuesIn(testing_support::golden_fixtures()),
                         testing_support::fixture_test_name);

TEST(Layout, CtrlCBetweenPagesEndsTheAnalysis) {
    platform::request_interrupt();
    EXPECT_THROW(layout::analyse(fixture("two-pages.pdf").string()), platform::Interrupted);
    EXPECT_FALSE(platform::interrupt_pending());
}

TEST(Layout, ADocumentThatCannotBeOpenedIsAnError) {
    EXPECT_THROW(layout::analyse(fixture("encrypted-aes-256.pdf").string()), pdf::Error);
    EXPECT_THROW(layout::analyse("/nonexistent/file.pdf"), pdf::Error);
}

}  // namespace
