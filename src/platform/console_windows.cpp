// The standard console on Windows. A console is written with WriteConsoleW and read with
// ReadConsoleW, so Chinese text shows and is typed correctly whatever the console's code page
// (the program leaves that page as the user had it). A pipe or a file gets and gives UTF-8 bytes:
// WriteConsoleW writes nothing there.
#ifdef _WIN32
#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/wide_text.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace platform {
namespace {

bool is_console(HANDLE h) {
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

// UTF-16 of UTF-8 text; a damaged sequence shows as U+FFFD instead of hiding the whole text.
std::wstring to_utf16(std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

void write_console(HANDLE out, std::string_view text) {
    const std::wstring wide = to_utf16(text);
    std::size_t done = 0;
    while (done < wide.size()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
        DWORD written = 0;
        if (!WriteConsoleW(out, wide.data() + done, chunk, &written, nullptr) || written == 0)
            throw std::runtime_error("cannot write to the console");
        done += written;
    }
}

void write_bytes(HANDLE out, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(out, text.data() + done, chunk, &written, nullptr) || written == 0)
            throw std::runtime_error("cannot write to standard output");
        done += written;
    }
}

// Windows runs the Ctrl+C handler on a thread of its own while the interrupted read returns at
// once; give the handler a moment, so that Ctrl+C is not taken for the end of input.
void await_interrupt_flag() {
    for (int i = 0; i < 50 && !interrupt_pending(); ++i) Sleep(10);
}

std::string read_console_line(HANDLE in) {
    std::wstring line;
    for (;;) {
        check_interrupt();  // a Ctrl+C that came before the read
        wchar_t ch = 0;
        DWORD got = 0;
        if (!ReadConsoleW(in, &ch, 1, &got, nullptr) || got == 0) {
            await_interrupt_flag();
            check_interrupt();
            throw EndOfInput();
        }
        check_interrupt();
        if (ch == L'\n') break;
        if (ch == L'\r') continue;
        if (ch == 26 && line.empty()) throw EndOfInput();  // Ctrl+Z, Enter
        line.push_back(ch);
    }
    return narrow(line);
}

}  // namespace

StdConsole::StdConsole() = default;

void StdConsole::write(std::string_view text) {
    if (text.empty()) return;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (is_console(out)) {
        write_console(out, text);
    } else {
        write_bytes(out, text);
    }
}

void StdConsole::flush() {}  // nothing is held back

std::string StdConsole::read_line(std::string_view prompt) {
    write(prompt);
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (is_console(in)) return read_console_line(in);
    return read_stdin_line();
}

void StdConsole::read_stdin_some() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    // A pipe is read only once it holds something, so Ctrl+C is seen while it is empty.
    DWORD available = 0;
    if (PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr) && available == 0) {
        Sleep(50);
        return;
    }
    char buffer[4096];
    DWORD n = 0;
    if (ReadFile(in, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        pending_.append(buffer, n);
    } else {
        at_end_ = true;
    }
}

}  // namespace platform
#endif
