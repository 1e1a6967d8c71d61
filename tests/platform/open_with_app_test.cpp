#include "platform/open_with_app.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// Sets PATH for the lifetime of the guard.
class ScopedPath {
public:
    explicit ScopedPath(const std::string& value) {
        const char* old = std::getenv("PATH");
        old_ = old ? old : "";
        setenv("PATH", value.c_str(), 1);
    }
    ~ScopedPath() { setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

// PATH with a folder in front.
std::string first_on_path(const std::filesystem::path& dir) {
    const char* old = std::getenv("PATH");
    return dir.string() + ":" + (old ? old : "");
}

// An xdg-open that writes its arguments, one a line, to `record` (atomically, as it runs apart).
void install_recording_xdg_open(const std::filesystem::path& bin, const std::filesystem::path& record) {
    std::filesystem::create_directories(bin);
    write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + ".part' && mv '" +
                                     record.string() + ".part' '" + record.string() + "'\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
}

std::string wait_for(const std::filesystem::path& file) {
    for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_file(file);
}

}  // namespace

TEST(OpenWithApp, StartsXdgOpenWithThePathAsItsOneArgument) {
    TempDir dir;
    install_recording_xdg_open(dir / "bin", dir / "record");
    ScopedPath path(first_on_path(dir / "bin"));
    // Blanks and shell syntax in the name reach the program as they are.
    const auto file = dir / "a b;$(touch pwned)'x.txt";
    write_file(file, "{}");
    platform::open_with_app(file.string());
    EXPECT_EQ(wait_for(dir / "record"), file.string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(OpenWithApp, MissingFileOrMissingProgramFails) {
    TempDir dir;
    install_recording_xdg_open(dir / "bin", dir / "record");
    {
        ScopedPath path(first_on_path(dir / "bin"));
        EXPECT_THROW(platform::open_with_app((dir / "velmo.txt").string()), std::runtime_error);
    }
    write_file(dir / "velmo.txt", "{}");
    std::filesystem::create_directory(dir / "empty");
    {
        ScopedPath path((dir / "empty").string());
        EXPECT_THROW(platform::open_with_app((dir / "velmo.txt").string()), std::runtime_error);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(dir / "record"));
}

TEST(OpenWithApp, ReplaceableInTests) {
    std::vector<std::string> calls;
    {
        platform::ScopedAppOpener outer([&](const std::string& p) { calls.push_back("outer " + p); });
        {
            platform::ScopedAppOpener inner([&](const std::string& p) { calls.push_back("inner " + p); });
            platform::open_with_app("x");
        }
        platform::open_with_app("y");
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"inner x", "outer y"}));
    EXPECT_THROW(platform::open_with_app("/no/such/file"), std::runtime_error);
}
