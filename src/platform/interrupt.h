// Ctrl+C as a failure: the handler only sets a flag; the code that is running takes it at
// its next check and throws Interrupted from there.
#pragma once

#include <exception>

namespace platform {

struct Interrupted : std::exception {
    const char* what() const noexcept override { return "interrupted"; }
};

// Installs the Ctrl+C handler (SIGINT, without SA_RESTART so blocking reads return).
void install_interrupt_handler();
// Sets the flag, as the handler does; for tests and for other threads.
void request_interrupt();
// True while a Ctrl+C is waiting to be taken.
bool interrupt_pending();
// Clears the flag without throwing.
void clear_interrupt();
// Throws Interrupted, clearing the flag, when a Ctrl+C is waiting.
void check_interrupt();

}  // namespace platform
