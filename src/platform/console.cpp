#include "platform/console.h"

#include "platform/interrupt.h"
#include "platform/wide_text.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace platform {

void Console::write_line(std::string_view text) {
    write(text);
    write("\n");
}

StdConsole::StdConsole() {
    // Every finished line is shown at once, also when the output goes to a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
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
    return read_stdin_line();
}

#ifndef _WIN32
// Reads standard input in short waits, so that a Ctrl+C that comes just before the read blocks
// is seen all the same (a blocking read would miss it and wait for the next line).
std::string StdConsole::read_stdin_line() {
    for (;;) {
        check_interrupt();
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (at_end_) {
            if (pending_.empty()) throw EndOfInput();
            std::string line;
            line.swap(pending_);
            return line;
        }
        pollfd p{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&p, 1, 50);
        if (ready <= 0) continue;  // time-out or a signal: check the flag again
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
            pending_.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            at_end_ = true;
        }
    }
}
#else
std::string StdConsole::read_stdin_line() {
    std::string line;
    for (;;) {
        const int c = std::fgetc(stdin);
        check_interrupt();
        if (c == EOF) {
            if (line.empty()) throw EndOfInput();
            break;
        }
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}
#endif

std::string MemoryConsole::read_line(std::string_view prompt) {
    write(prompt);
    check_interrupt();
    if (input_.empty()) throw EndOfInput();
    std::string line = std::move(input_.front());
    input_.pop_front();
    return line;
}

}  // namespace platform
