#include "platform/clock.h"
#include "platform/console.h"
#include "platform/interrupt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <limits>
#include <stdexcept>

TEST(Clock, PausesThatCannotBeWaitedForFail) {
    for (double pause : {-0.1, -std::numeric_limits<double>::infinity(), std::nan(""), 1e300,
                         std::numeric_limits<double>::infinity(), 1e10}) {
        SCOPED_TRACE(pause);
        EXPECT_THROW(platform::sleep_seconds(pause), std::invalid_argument);
    }
    EXPECT_NO_THROW(platform::sleep_seconds(0));
}

#ifndef _WIN32  // Windows has no SIGINT to raise; its console Ctrl+C is tested in tests/windows
TEST(Interrupt, SigintEndsASleepWithInterrupted) {
    platform::install_interrupt_handler();
    std::raise(SIGINT);
    EXPECT_TRUE(platform::interrupt_pending());
    EXPECT_THROW(platform::sleep_seconds(5), platform::Interrupted);
    EXPECT_FALSE(platform::interrupt_pending());
}
#endif

TEST(MemoryConsole, ReadsScriptedLinesAndFailsAtTheEnd) {
    platform::MemoryConsole console({"one"});
    EXPECT_EQ(console.read_line("> "), "one");
    EXPECT_THROW(console.read_line("> "), platform::EndOfInput);
    EXPECT_EQ(console.output(), "> > ");
}
