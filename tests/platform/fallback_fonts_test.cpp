#include "platform/fallback_fonts.h"

#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
