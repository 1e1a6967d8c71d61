// A child process with piped standard input and output, for driving the real program.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

class Process {
public:
    // Starts `program` with `args` in folder `cwd`; `env` entries are added to (or replace) the
    // test's own environment, an empty value removes the variable. Standard error joins standard
    // output.
    Process(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
            const std::map<std::string, std::string>& env);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Writes to the child's standard input.
    void write(const std::string& text);
    // Closes the child's standard input (end of input).
    void close_input();
    // Reads output until it contains `needle` or the time runs out; returns whether it came.
    bool wait_for_output(const std::string& needle, std::chrono::milliseconds timeout);
    // Sends a signal to the child.
    void signal(int sig);
    // Waits for the child to end (killing it after the time-out) and returns its exit code, or
    // -1 when it was killed or ended by a signal.
    int wait(std::chrono::milliseconds timeout);

    // Everything the child has written so far.
    const std::string& output() const { return output_; }

private:
    void read_available(int timeout_ms);

    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string output_;
};

}  // namespace testing_support
