#include "platform/console.h"

#include "platform/interrupt.h"

#include <cerrno>
#include <cstdio>

#ifndef _WIN32
#include <poll.h>
#include <unistd.h>
#endif

namespace platform {

void Console::write_line(std::string_view text) {
    write(text);
    write("\n");
}

// Hands out the next line of standard input, reading more in short waits, so that a Ctrl+C that
// comes just before a read would block is seen all the same.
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
        read_stdin_some();
    }
}

#ifndef _WIN32  // Windows: console_windows.cpp
StdConsole::StdConsole() {
    // Every finished line is shown at once, also when the output goes to a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

void StdConsole::write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void StdConsole::flush() { std::fflush(stdout); }

std::string StdConsole::read_line(std::string_view prompt) {
    write(prompt);
    flush();
    return read_stdin_line();
}

void StdConsole::read_stdin_some() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&p, 1, 50);
    if (ready <= 0) return;  // time-out or a signal: the caller checks the flag again
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
        pending_.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
        at_end_ = true;
    }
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
