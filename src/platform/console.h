// The program's one console: UTF-8 text out, lines in.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// End of the input stream while a line was being read.
struct EndOfInput : std::runtime_error {
    EndOfInput() : std::runtime_error("end of input") {}
};

class Console {
public:
    virtual ~Console() = default;
    // Writes text as it stands, without a line end.
    virtual void write(std::string_view text) = 0;
    // Writes text followed by a line end.
    void write_line(std::string_view text);
    // Shows everything written so far.
    virtual void flush() = 0;
    // Writes the prompt, then reads one line without its line end. Throws EndOfInput at end of
    // input and Interrupted when Ctrl+C comes while waiting.
    virtual std::string read_line(std::string_view prompt) = 0;
};

// The process's standard input and output. On Windows a console is written and read as UTF-16
// (so every character shows whatever the console's code page), and a pipe or file as UTF-8 bytes.
class StdConsole : public Console {
public:
    StdConsole();
    void write(std::string_view text) override;
    void flush() override;
    std::string read_line(std::string_view prompt) override;

private:
    std::string read_stdin_line();
    // Waits a short time for more of standard input: appends what came to pending_, or sets
    // at_end_ at its end.
    void read_stdin_some();
    std::string pending_;  // bytes read past the last line handed out
    bool at_end_ = false;
};

// A console in memory for tests: scripted input lines, everything written kept in order.
class MemoryConsole : public Console {
public:
    MemoryConsole() = default;
    explicit MemoryConsole(std::deque<std::string> input) : input_(std::move(input)) {}
    void write(std::string_view text) override { output_ += text; }
    void flush() override { ++flushes_; }
    std::string read_line(std::string_view prompt) override;

    void add_input(std::string line) { input_.push_back(std::move(line)); }
    const std::string& output() const { return output_; }
    void clear_output() { output_.clear(); }
    int flushes() const { return flushes_; }

private:
    std::deque<std::string> input_;
    std::string output_;
    int flushes_ = 0;
};

}  // namespace platform
