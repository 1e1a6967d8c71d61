// A recording stand-in for the clock: pauses are noted, not waited; random draws are scripted.
#pragma once

#include "platform/clock.h"

#include <deque>
#include <functional>
#include <vector>

namespace testing_support {

class FakeTime : public platform::TimeSource {
public:
    // Installs itself for its lifetime.
    FakeTime() : guard_(*this) {}

    double now_seconds() override { return seconds; }
    std::int64_t now_millis() override { return static_cast<std::int64_t>(seconds * 1000); }
    void sleep(double s) override {
        sleeps.push_back(s);
        if (on_sleep) on_sleep(s);
        if (advance_on_sleep) seconds += s;
    }
    // The next scripted value when there is one (it must lie in the range), else `low`.
    long long random_int(long long low, long long high) override;

    double seconds = 1700000000.0;      // the wall clock
    bool advance_on_sleep = true;       // a pause moves the clock on
    std::vector<double> sleeps;         // every pause, in order
    std::deque<long long> randoms;      // scripted random draws
    std::vector<std::pair<long long, long long>> random_ranges;  // every range asked for
    std::function<void(double)> on_sleep;  // called at each pause (e.g. to note the server's request count)

private:
    platform::ScopedTimeSource guard_;
};

}  // namespace testing_support
