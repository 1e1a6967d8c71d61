// velmo: translates English PDF papers into Simplified Chinese. No arguments; everything is
// asked on the console.
#include "need/ruanjian/front_end.h"
#include "platform/console.h"
#include "platform/interrupt.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main() {
#ifdef __GLIBC__
    // A job allocates and frees large blocks again and again (pages, fonts, streams). Kept in
    // the heap instead of being mapped and unmapped each time, their memory is not faulted in
    // anew, which costs more than the work done in it.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // the largest it takes
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
    platform::install_interrupt_handler();
    platform::StdConsole console;
    need::ruanjian::State state;
    return need::ruanjian::run_front_end(console, state);
}
