// Temporary folders and the shared PDF fixtures for tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// The Chinese TrueType font the program uses as font.ttf (package fonts-droid-fallback).
inline constexpr const char* kChineseFont = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// Path of a file in the shared fixture folder (read-only: copy before writing next to it).
std::filesystem::path fixture(const std::string& name);
// Path of a file in the shared folder of hostile inputs beside it (README there).
std::filesystem::path hostile(const std::string& name);

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Copies a fixture into the folder under its own name (or `as`) and returns the copy's path.
    std::filesystem::path copy_fixture(const std::string& name, const std::string& as = "") const;

private:
    std::filesystem::path path_;
};

// Whole contents of a file as bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Writes bytes to a file, replacing it.
void write_file(const std::filesystem::path& path, const std::string& bytes);
// Every file name in a folder, sorted.
std::vector<std::string> folder_listing(const std::filesystem::path& folder);

}  // namespace testing_support
