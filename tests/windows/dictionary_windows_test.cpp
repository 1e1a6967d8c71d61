// The spelling dictionary check on Windows: both Hunspell files of the tag in the "dictionaries"
// folder beside the program.
#include "need/tranpdf/dictionary.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace {

struct DictionaryFolder : ::testing::Test {
    std::filesystem::path folder;
    // A random number below 1,000,000 keeps the tag from matching a real dictionary or one left by
    // another run.
    std::string tag = "zz_TEST" + std::to_string(std::random_device{}() % 1000000);

    void SetUp() override {
        wchar_t exe[MAX_PATH] = {};
        // With a null module handle this is the running test executable's path.
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        folder = std::filesystem::path(exe).parent_path() / "dictionaries";
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        // Removing a file that was never added only returns false, so TearDown runs cleanly
        // whatever add calls happened.
        for (const char* ext : {".dic", ".aff"}) std::filesystem::remove(folder / (tag + ext));
    }
    // Content is one byte; the test shows that open_dictionary accepts such files once both exist.
    void add(const char* ext) { std::ofstream(folder / (tag + ext)) << "x"; }
};

TEST_F(DictionaryFolder, BothFilesMakeTheDictionaryAvailable) {
    // Neither file, then .dic alone, both throw; only the pair succeeds.
    EXPECT_THROW(need::tranpdf::open_dictionary(tag), std::runtime_error);
    add(".dic");
    EXPECT_THROW(need::tranpdf::open_dictionary(tag), std::runtime_error);
    add(".aff");
    EXPECT_NO_THROW(need::tranpdf::open_dictionary(tag));
}

TEST_F(DictionaryFolder, ATagIsNeverAPath) {
    add(".dic");
    add(".aff");
    // Each of these throws even though the real files exist: empty, a relative path, a
    // forward-slash path, and a drive prefix.
    for (const std::string& bad : {std::string(), "..\\dictionaries\\" + tag, "dictionaries/" + tag, "C:" + tag})
        EXPECT_THROW(need::tranpdf::open_dictionary(bad), std::runtime_error) << bad;
}

}  // namespace
