// Opening velmo.txt with its application through the shell (Wine's Notepad here), from a folder
// with Chinese and blanks in its name.
#include "platform/open_with_app.h"
#include "platform/wide_text.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

struct Found {
    std::wstring part;
    HWND window = nullptr;
};

// A visible top-level window whose title holds `part`, or nothing after a while.
HWND wait_for_window_titled(const std::wstring& part) {
    for (int i = 0; i < 300; ++i) {
        Found found{part};
        EnumWindows(
            [](HWND w, LPARAM p) -> BOOL {
                auto* f = reinterpret_cast<Found*>(p);
                wchar_t title[512] = {};
                GetWindowTextW(w, title, 512);
                if (IsWindowVisible(w) && std::wstring(title).find(f->part) != std::wstring::npos) {
                    f->window = w;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        if (found.window) return found.window;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

TEST(OpenWithApp, OpensTheFileInItsApplicationWithoutWaiting) {
    // Windows opens .txt files with Notepad; a fresh Wine prefix knows Notepad's text file class
    // but has not tied .txt to it, so the test does.
    const wchar_t cls[] = L"txtfile";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, L".txt", nullptr, REG_SZ, cls, sizeof cls), ERROR_SUCCESS);
    testing_support::TempDir dir;
    const std::wstring folder = dir.path().wstring() + L"\\配置 文件";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring file = folder + L"\\velmo.txt";
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);

    const auto start = std::chrono::steady_clock::now();
    platform::open_with_app(platform::narrow(file));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    HWND editor = wait_for_window_titled(L"velmo");
    ASSERT_NE(editor, nullptr) << "no window shows velmo.txt";
    PostMessageW(editor, WM_CLOSE, 0, 0);
}

TEST(OpenWithApp, AMissingFileFails) {
    testing_support::TempDir dir;
    EXPECT_THROW(platform::open_with_app(platform::narrow(dir.path().wstring() + L"\\velmo.txt")), std::runtime_error);
}

}  // namespace
