// The word list on Windows: by default the one shipped beside velmo.exe, read from any folder
// name (a Chinese user's folders have Chinese names, which the ANSI file functions would miss).
#include "need/tranpdf/words.h"
#include "platform/files.h"
#include "platform/settings.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(WordListOnWindows, TheDefaultIsTheListBesideTheProgram) {
    EXPECT_EQ(platform::fs_path(platform::Settings{}.word_list), platform::program_folder() / "american-english");
}

TEST(WordListOnWindows, AListInAFolderWithAChineseNameIsRead) {
    testing_support::TempDir dir;
    const std::filesystem::path folder = dir.path() / u8"词表 目录";
    std::filesystem::create_directory(folder);
    testing_support::write_file(folder / "words", "the\ncat\n");
    const auto checker = need::tranpdf::Spell::load(reinterpret_cast<const char*>((folder / "words").u8string().c_str()));
    EXPECT_EQ(need::tranpdf::count_word1("the cat", checker), 2);
}

}  // namespace
