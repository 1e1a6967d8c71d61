// The fallback fonts of the Windows program are the ones shipped in its own folder.
#include "platform/fallback_fonts.h"
#include "platform/wide_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>

namespace {

std::filesystem::path program_folder() {
    wchar_t path[MAX_PATH];
    // n is the count of characters copied, so the wstring is built from it instead of relying on
    // the terminator.
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::wstring(path, n)).parent_path();
}

TEST(FallbackFontsWindows, TakesTheFontsBesideTheProgramInOrder) {
    const auto folder = program_folder();
    const auto dejavu = folder / L"DejaVuSans.ttf";
    const auto symbola = folder / L"Symbola.ttf";
    // The test needs a folder without either font, or the empty-list step would fail.
    ASSERT_FALSE(std::filesystem::exists(dejavu));
    ASSERT_FALSE(std::filesystem::exists(symbola));

    EXPECT_TRUE(platform::fallback_font_files().empty());

    std::ofstream(symbola) << "font";
    auto files = platform::fallback_font_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(platform::widen(files[0]), symbola.wstring());

    std::ofstream(dejavu) << "font";
    files = platform::fallback_font_files();
    ASSERT_EQ(files.size(), 2u);
    // DejaVuSans comes first although it was created second, so the order is set by
    // fallback_font_files and not by creation time.
    EXPECT_EQ(platform::widen(files[0]), dejavu.wstring());
    EXPECT_EQ(platform::widen(files[1]), symbola.wstring());

    std::filesystem::remove(dejavu);
    std::filesystem::remove(symbola);
}

}  // namespace
