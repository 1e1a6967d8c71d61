#include "platform/interrupt.h"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {
namespace {

volatile std::sig_atomic_t g_flag = 0;

#ifdef _WIN32
BOOL WINAPI on_console_event(DWORD type) {
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
        g_flag = 1;
        return TRUE;
    }
    return FALSE;
}
#else
void on_sigint(int) { g_flag = 1; }
#endif

}  // namespace

void install_interrupt_handler() {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    struct sigaction sa {};
    sa.sa_handler = on_sigint;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocking read returns EINTR and sees the flag
    sigaction(SIGINT, &sa, nullptr);
#endif
}

void request_interrupt() { g_flag = 1; }

bool interrupt_pending() { return g_flag != 0; }

void clear_interrupt() { g_flag = 0; }

void check_interrupt() {
    if (g_flag != 0) {
        g_flag = 0;
        throw Interrupted();
    }
}

}  // namespace platform
