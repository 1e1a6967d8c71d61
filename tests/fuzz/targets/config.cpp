// A configuration file read at start-up: either its values, or the failure message and the
// (skipped) 5-second wait before the end.
#include "need/ruanjian/config.h"
#include "need/ruanjian/end_request.h"
#include "platform/clock.h"
#include "platform/open_with_app.h"
#include "scratch_file.h"

namespace {

struct NoWait : platform::TimeSource {
    double now_seconds() override { return 0; }
    std::int64_t now_millis() override { return 0; }
    void sleep(double) override {}
    long long random_int(long long low, long long) override { return low; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    NoWait clock;
    platform::ScopedTimeSource time(clock);
    platform::ScopedAppOpener opener([](const std::string&) {});
    need::ruanjian::State state;
    state.config_file = fuzz::scratch_file("velmo.txt", data, size);
    platform::MemoryConsole console;
    try {
        need::ruanjian::read_config(state, console);
    } catch (const need::ruanjian::EndRequest&) {
    }
    return 0;
}
