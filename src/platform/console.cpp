#include "platform/console.h"

#include "platform/interrupt.h"
#include "platform/wide_text.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

void Console::write_line(std::string_view text) {
    write(text);
    write("\n");
}

StdConsole::StdConsole() {
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
#endif
}

void StdConsole::write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void StdConsole::flush() { std::fflush(stdout); }

#ifdef _WIN32
namespace {
std::string read_console_line_w() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(in, &mode)) return {};  // not a console: caller falls back to stdio
    std::wstring line;
    wchar_t ch = 0;
    DWORD got = 0;
    for (;;) {
        if (!ReadConsoleW(in, &ch, 1, &got, nullptr) || got == 0) {
            check_interrupt();
            throw EndOfInput();
        }
        check_interrupt();
        if (ch == L'\n') break;
        if (ch == L'\r') continue;
        if (ch == 26 && line.empty()) throw EndOfInput();  // Ctrl+Z
        line.push_back(ch);
    }
    return narrow(line);
}
}  // namespace
#endif

std::string StdConsole::read_line(std::string_view prompt) {
    write(prompt);
    flush();
#ifdef _WIN32
    DWORD mode = 0;
    if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) return read_console_line_w();
#endif
    std::string line;
    for (;;) {
        errno = 0;
        int c = std::fgetc(stdin);
        if (c == EOF) {
            // A signal interrupts the blocking read (the handler is installed without SA_RESTART).
            if (std::ferror(stdin) && errno == EINTR) {
                std::clearerr(stdin);
                check_interrupt();
                continue;
            }
            check_interrupt();
            if (line.empty()) throw EndOfInput();
            break;
        }
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    check_interrupt();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string MemoryConsole::read_line(std::string_view prompt) {
    write(prompt);
    check_interrupt();
    if (input_.empty()) throw EndOfInput();
    std::string line = std::move(input_.front());
    input_.pop_front();
    return line;
}

}  // namespace platform
