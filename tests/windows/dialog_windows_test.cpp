// The real Open File dialog (GetOpenFileNameW) on the virtual display, driven from a second
// thread the way a user would: look at its filter and its file list, type a path, press Open.
#include "platform/dialog.h"
#include "platform/wide_text.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// open_file_dialog gets this exact title and wait_for_dialog searches for it, so the two must stay
// the same string.
constexpr const char* kTitle = "请选择pdf文本上传！";

// Polls every 50 ms for up to 400 tries, about 20 seconds, then gives nullptr; callers do nothing
// on nullptr.
HWND wait_for_dialog() {
    const std::wstring title = platform::widen(kTitle);
    for (int i = 0; i < 400; ++i) {
        // "#32770" is the window class of standard dialog boxes, so a window with the right title
        // but another class is not matched.
        if (HWND dlg = FindWindowW(L"#32770", title.c_str())) return dlg;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

// Reads each entry of the file-type combo box (cmb1) as shown text.
std::vector<std::wstring> filter_entries(HWND dlg) {
    HWND types = GetDlgItem(dlg, cmb1);
    std::vector<std::wstring> entries;
    const auto n = SendMessageW(types, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        // The length excludes the terminating zero; CB_GETLBTEXT writes it into the slot
        // std::wstring keeps after its last character.
        std::wstring text(static_cast<std::size_t>(SendMessageW(types, CB_GETLBTEXTLEN, i, 0)), L'\0');
        SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        entries.push_back(text);
    }
    return entries;
}

// The names the dialog's file list shows, once it has filled it.
std::vector<std::wstring> listed_names(HWND dlg) {
    std::vector<std::wstring> names;
    // The dialog fills its list after it appears, so this retries up to 100 times at 50 ms until
    // any name shows; an empty folder gives an empty result after about 5 s.
    for (int attempt = 0; attempt < 100 && names.empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The list view sits inside the shell view, and neither may exist yet on early tries,
        // hence the continue below.
        HWND view = FindWindowExW(dlg, nullptr, L"SHELLDLL_DefView", nullptr);
        HWND list = view ? FindWindowExW(view, nullptr, WC_LISTVIEWW, nullptr) : nullptr;
        if (!list) continue;
        const auto n = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            // Names longer than MAX_PATH characters come back cut to fit the buffer.
            wchar_t buffer[MAX_PATH] = {};
            LVITEMW item{};
            item.iSubItem = 0;
            item.pszText = buffer;
            item.cchTextMax = MAX_PATH;
            SendMessageW(list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
            names.emplace_back(buffer);
        }
    }
    return names;
}

// SetDlgItemTextW fails when the dialog has no control with that ID, which is what selects the
// fallback.
void type_file_name(HWND dlg, const std::wstring& path) {
    // The name box is a combo box (cmb13) in the Explorer-style dialog, an edit box (edt1) in the old one.
    if (!SetDlgItemTextW(dlg, cmb13, path.c_str())) SetDlgItemTextW(dlg, edt1, path.c_str());
}

// The folder holds a .pdf and a .txt, so a listing of exactly one name shows that the "*.pdf"
// filter hides the other.
struct OpenFileDialog : ::testing::Test {
    testing_support::TempDir dir;
    // Members initialise in declaration order, so dir exists before folder and paper are built
    // from it.
    std::wstring folder = dir.path().wstring() + L"\\论文 集";
    std::wstring paper = folder + L"\\第一篇 paper.pdf";
    wchar_t previous_cwd[MAX_PATH] = {};

    void SetUp() override {
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        for (const std::wstring& name : {paper, folder + L"\\notes.txt"}) {
            HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            CloseHandle(h);
        }
        // The dialog opens in the working folder.
        GetCurrentDirectoryW(MAX_PATH, previous_cwd);
        // Makes the dialog open on the fixture's folder; TearDown restores the saved folder so
        // later tests do not run from inside this one.
        SetCurrentDirectoryW(folder.c_str());
    }
    void TearDown() override { SetCurrentDirectoryW(previous_cwd); }
};

TEST_F(OpenFileDialog, ShowsOnlyPdfFilesAndReturnsTheChosenPathAsUtf8) {
    std::vector<std::wstring> filters, names;
    // The main thread is blocked inside open_file_dialog, so this thread plays the user; filters
    // and names are read only after join.
    std::thread user([&] {
        HWND dlg = wait_for_dialog();
        if (!dlg) return;
        filters = filter_entries(dlg);
        names = listed_names(dlg);
        type_file_name(dlg, paper);
        PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    });
    platform::MemoryConsole console;
    const std::string chosen = platform::open_file_dialog(console, kTitle, "文本", "*.pdf");
    user.join();
    // Only the description shows as an entry; the pattern is not part of its text.
    EXPECT_EQ(filters, std::vector<std::wstring>{L"文本"});
    ASSERT_EQ(names.size(), 1u);
    // A prefix check, so the test passes whether or not the list shows the extension.
    EXPECT_EQ(names[0].rfind(L"第一篇 paper", 0), 0u);
    // The chosen path comes back as the UTF-8 form of the wide path that was typed.
    EXPECT_EQ(chosen, platform::narrow(paper));
    EXPECT_EQ(console.output(), "");
}

TEST_F(OpenFileDialog, CancelGivesAnEmptyPath) {
    std::thread user([&] {
        if (HWND dlg = wait_for_dialog()) PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    platform::MemoryConsole console;
    // Cancelling gives an empty string, not an exception.
    EXPECT_EQ(platform::open_file_dialog(console, kTitle, "文本", "*.pdf"), "");
    user.join();
}

}  // namespace
