// The real console on Windows: a fresh console of the test's own, and pipes standing in for
// redirected input and output.
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/interrupt.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// The test process with a console of its own (a window on the virtual display) as standard input
// and output; the handles it had before (ctest's pipes) come back after each test. The console
// is made once and kept: Wine ends a process that leaves a console window it made.
class FreshConsole : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        FreeConsole();  // the console Wine gives a program started without a terminal has no screen
        ASSERT_TRUE(AllocConsole());
    }
    void SetUp() override {
        saved_in_ = GetStdHandle(STD_INPUT_HANDLE);
        saved_out_ = GetStdHandle(STD_OUTPUT_HANDLE);
        in_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
        out_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(in_, INVALID_HANDLE_VALUE);
        ASSERT_NE(out_, INVALID_HANDLE_VALUE);
        FlushConsoleInputBuffer(in_);
        SetStdHandle(STD_INPUT_HANDLE, in_);
        SetStdHandle(STD_OUTPUT_HANDLE, out_);
        platform::clear_interrupt();
    }
    void TearDown() override {
        SetStdHandle(STD_INPUT_HANDLE, saved_in_);
        SetStdHandle(STD_OUTPUT_HANDLE, saved_out_);
        CloseHandle(in_);
        CloseHandle(out_);
        platform::clear_interrupt();
    }

    // The characters of the screen line the cursor is on, trailing blanks dropped.
    std::wstring cursor_line(int line_offset = 0) {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(out_, &info);
        std::wstring cells(info.dwSize.X, L' ');
        DWORD got = 0;
        COORD at{0, static_cast<SHORT>(info.dwCursorPosition.Y + line_offset)};
        ReadConsoleOutputCharacterW(out_, cells.data(), info.dwSize.X, at, &got);
        cells.resize(got);
        while (!cells.empty() && cells.back() == L' ') cells.pop_back();
        return cells;
    }

    // Puts typed keys into the console's input, as if the user typed them.
    void type(const std::wstring& keys) {
        std::vector<INPUT_RECORD> records;
        for (wchar_t c : keys) {
            INPUT_RECORD r{};
            r.EventType = KEY_EVENT;
            r.Event.KeyEvent.bKeyDown = TRUE;
            r.Event.KeyEvent.wRepeatCount = 1;
            r.Event.KeyEvent.uChar.UnicodeChar = c;
            if (c == L'\r') r.Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
            records.push_back(r);
            r.Event.KeyEvent.bKeyDown = FALSE;
            records.push_back(r);
        }
        DWORD written = 0;
        ASSERT_TRUE(WriteConsoleInputW(in_, records.data(), static_cast<DWORD>(records.size()), &written));
    }

    void type_ctrl_c() {
        INPUT_RECORD r{};
        r.EventType = KEY_EVENT;
        r.Event.KeyEvent.bKeyDown = TRUE;
        r.Event.KeyEvent.wRepeatCount = 1;
        r.Event.KeyEvent.wVirtualKeyCode = 'C';
        r.Event.KeyEvent.uChar.UnicodeChar = 3;
        r.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
        DWORD written = 0;
        WriteConsoleInputW(in_, &r, 1, &written);
    }

    HANDLE saved_in_ = nullptr, saved_out_ = nullptr, in_ = nullptr, out_ = nullptr;
};

TEST_F(FreshConsole, ChineseTextShowsAsItsCharacters) {
    platform::StdConsole console;
    console.write("目前你使用的翻译器为：bing，睡眠时间为：0.5。");
    EXPECT_EQ(cursor_line(), L"目前你使用的翻译器为：bing，睡眠时间为：0.5。");
}

TEST_F(FreshConsole, TypedChinesePathWithBlanksIsReadAsUtf8) {
    platform::StdConsole console;
    type(L"D:\\论文 集\\第一篇 paper.pdf\r");
    EXPECT_EQ(console.read_line("> "), "D:\\论文 集\\第一篇 paper.pdf");
}

TEST_F(FreshConsole, CtrlZLineIsTheEndOfInput) {
    platform::StdConsole console;
    type(L"\x1a\r");
    EXPECT_THROW(console.read_line("> "), platform::EndOfInput);
}

TEST_F(FreshConsole, CtrlCEndsAPauseWithInterrupted) {
    platform::install_interrupt_handler();
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(platform::sleep_seconds(30), platform::Interrupted);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(platform::interrupt_pending());
}

TEST_F(FreshConsole, CtrlCTypedAtThePromptIsAnInterruptNotTheEndOfInput) {
    platform::install_interrupt_handler();
    platform::StdConsole console;
    // Typed while the prompt waits: the read ends and the handler's flag is taken.
    // Typed before the prompt.
    type_ctrl_c();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_THROW(console.read_line("> "), platform::Interrupted);
}

// Standard input and output redirected to pipes: bytes, UTF-8, no console calls.
class Pipes : public ::testing::Test {
protected:
    void SetUp() override {
        saved_in_ = GetStdHandle(STD_INPUT_HANDLE);
        saved_out_ = GetStdHandle(STD_OUTPUT_HANDLE);
        ASSERT_TRUE(CreatePipe(&in_read_, &in_write_, nullptr, 1 << 16));
        ASSERT_TRUE(CreatePipe(&out_read_, &out_write_, nullptr, 1 << 16));
        SetStdHandle(STD_INPUT_HANDLE, in_read_);
        SetStdHandle(STD_OUTPUT_HANDLE, out_write_);
        platform::clear_interrupt();
    }
    void TearDown() override {
        SetStdHandle(STD_INPUT_HANDLE, saved_in_);
        SetStdHandle(STD_OUTPUT_HANDLE, saved_out_);
        for (HANDLE h : {in_read_, in_write_, out_read_, out_write_})
            if (h) CloseHandle(h);
        platform::clear_interrupt();
    }
    void feed(const std::string& bytes) {
        DWORD n = 0;
        ASSERT_TRUE(WriteFile(in_write_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr));
    }
    void end_input() {
        CloseHandle(in_write_);
        in_write_ = nullptr;
    }
    std::string written() {
        CloseHandle(out_write_);
        out_write_ = nullptr;
        std::string bytes;
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(out_read_, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
        return bytes;
    }

    HANDLE saved_in_ = nullptr, saved_out_ = nullptr;
    HANDLE in_read_ = nullptr, in_write_ = nullptr, out_read_ = nullptr, out_write_ = nullptr;
};

TEST_F(Pipes, OutputIsUtf8Bytes) {
    platform::StdConsole console;
    console.write_line("程序5秒后关闭。");
    console.write("\r正在翻译第1页:50%");
    EXPECT_EQ(written(), "程序5秒后关闭。\n\r正在翻译第1页:50%");
}

TEST_F(Pipes, InputLinesInEitherLineEndAndTheLastOneUnfinished) {
    feed("一\r\nD:\\论文 集\\a.pdf\nlast");
    end_input();
    platform::StdConsole console;
    EXPECT_EQ(console.read_line(""), "一");
    EXPECT_EQ(console.read_line(""), "D:\\论文 集\\a.pdf");
    EXPECT_EQ(console.read_line(""), "last");
    EXPECT_THROW(console.read_line(""), platform::EndOfInput);
}

TEST_F(Pipes, CtrlCWhileWaitingForAPipedLineIsAnInterrupt) {
    platform::StdConsole console;
    std::thread later([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        platform::request_interrupt();
    });
    EXPECT_THROW(console.read_line("> "), platform::Interrupted);
    later.join();
}

}  // namespace
