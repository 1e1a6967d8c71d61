// The configuration file: the engine, the pause, the layout values and the credentials.
#pragma once

#include "need/ruanjian/state.h"
#include "platform/console.h"

namespace need::ruanjian {

// Sets the defaults, then reads state.config_file and prints the status line. A missing file
// gets its message and leaves the defaults; an unreadable one gets its messages, the file is
// opened with its application, and after 5 seconds EndRequest is thrown (a failure to open the
// file escapes as it is).
void read_config(State& state, platform::Console& console);

}  // namespace need::ruanjian
