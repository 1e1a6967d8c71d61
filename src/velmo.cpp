// velmo: translates English PDF papers into Simplified Chinese. No arguments; everything is
// asked on the console.
#include "need/ruanjian/front_end.h"
#include "platform/console.h"
#include "platform/interrupt.h"

int main() {
    platform::install_interrupt_handler();
    platform::StdConsole console;
    need::ruanjian::State state;
    return need::ruanjian::run_front_end(console, state);
}
