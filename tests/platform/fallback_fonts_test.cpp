#include "platform/early.h"
#include "platform/fallback_fonts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace {

// The packages scripts/install-deps.sh installs: DejaVu Sans first, then Symbola, each found as
// itself (never a substitute fontconfig offers for a missing family).
TEST(FallbackFonts, AreTheInstalledTrueTypeFontsInOrder) {
    auto files = platform::fallback_font_files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(std::filesystem::path(files[0]).filename(), "DejaVuSans.ttf");
    EXPECT_NE(std::filesystem::path(files[1]).filename().string().find("Symbola"), std::string::npos) << files[1];
    for (const auto& f : files) {
        EXPECT_TRUE(std::filesystem::is_regular_file(f)) << f;
        EXPECT_EQ(std::filesystem::path(f).extension(), ".ttf") << f;
    }
}

TEST(FallbackFonts, AnEarlyLookupFindsTheSameFiles) {
    platform::look_up_fallback_fonts_early();
    EXPECT_EQ(platform::fallback_font_files(), platform::find_fallback_font_files());
}

// Work started early is taken once, failure included; after that, or without an early start,
// the work runs when asked for.
TEST(EarlyResult, TakesTheEarlyWorkOnceThenWorksAnew) {
    platform::EarlyResult<int> early;
    EXPECT_EQ(early.take_or([] { return 1; }), 1);
    early.start([] { return 2; });
    early.start([] { return 3; });  // the first start's work is still to be taken
    EXPECT_EQ(early.take_or([] { return 1; }), 2);
    EXPECT_EQ(early.take_or([] { return 1; }), 1);
    early.start([]() -> int { throw std::runtime_error("failed early"); });
    EXPECT_THROW(early.take_or([] { return 1; }), std::runtime_error);
    EXPECT_EQ(early.take_or([] { return 1; }), 1);
}

}  // namespace
