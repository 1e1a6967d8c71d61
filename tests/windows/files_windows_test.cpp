// Files on Windows: paths with a drive letter, backslashes, Chinese and blanks, and replacing a
// file that another program holds open.
#include "platform/files.h"
#include "platform/wide_text.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

using platform::PendingFile;
using testing_support::TempDir;

namespace {

// The folder's Windows path as UTF-8 (drive letter, backslashes).
std::string utf8_path(const std::filesystem::path& p) { return platform::narrow(p.wstring()); }

std::string read_all(const std::string& utf8) {
    std::string bytes;
    HANDLE h = CreateFileW(platform::widen(utf8).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<cannot open>";
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
    CloseHandle(h);
    return bytes;
}

void write_all(const std::string& utf8, const std::string& bytes) {
    HANDLE h = CreateFileW(platform::widen(utf8).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
}

// Another program (a PDF viewer, say) that holds the file open for reading with the given sharing.
class Holder {
public:
    Holder(const std::string& utf8, DWORD share)
        : h_(CreateFileW(platform::widen(utf8).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~Holder() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    bool open() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

struct WindowsFiles : ::testing::Test {
    TempDir dir;
    std::string folder = utf8_path(dir.path()) + "\\论文 集";
    std::string final_path = folder + "\\第一篇 paper.pdf";
    void SetUp() override { ASSERT_TRUE(CreateDirectoryW(platform::widen(folder).c_str(), nullptr)); }
};

TEST_F(WindowsFiles, ChineseNamesWithBlanksUnderADriveLetter) {
    ASSERT_EQ(folder.substr(1, 2), ":\\");
    EXPECT_FALSE(platform::path_exists(final_path));
    {
        PendingFile file(final_path);
        EXPECT_EQ(file.temp_path().rfind(final_path, 0), 0u);
        write_all(file.temp_path(), "new");
        file.commit();
    }
    EXPECT_TRUE(platform::path_exists(final_path));
    EXPECT_EQ(read_all(final_path), "new");
}

// Viewers that let others delete or rename the file (FILE_SHARE_DELETE) do not stop a replace;
// the old file goes once the viewer lets go of it.
TEST_F(WindowsFiles, ReplaceSucceedsWhileAViewerHoldsTheOldFile) {
    write_all(final_path, "old");
    {
        Holder viewer(final_path, FILE_SHARE_READ | FILE_SHARE_DELETE);
        ASSERT_TRUE(viewer.open());
        PendingFile file(final_path);
        write_all(file.temp_path(), "new");
        EXPECT_NO_THROW(file.commit());
        EXPECT_EQ(read_all(final_path), "new");
    }
    EXPECT_EQ(read_all(final_path), "new");
    EXPECT_EQ(testing_support::folder_listing(platform::fs_path(folder)),
              std::vector<std::string>{std::filesystem::path(platform::fs_path(final_path)).filename().string()});
}

// A holder that allows nothing but reading cannot be replaced: the commit fails and both the old
// file and the folder are as they were.
TEST_F(WindowsFiles, AReplaceThatCannotBeDoneLosesNothing) {
    write_all(final_path, "old");
    Holder viewer(final_path, FILE_SHARE_READ);
    ASSERT_TRUE(viewer.open());
    {
        PendingFile file(final_path);
        write_all(file.temp_path(), "new");
        EXPECT_ANY_THROW(file.commit());
    }
    EXPECT_EQ(read_all(final_path), "old");
    EXPECT_EQ(testing_support::folder_listing(platform::fs_path(folder)).size(), 1u);
}

}  // namespace
