#include "platform/clock.h"

#include "platform/interrupt.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <stdexcept>
#include <thread>

namespace platform {
namespace {

class RealTimeSource : public TimeSource {
public:
    double now_seconds() override {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }
    std::int64_t now_millis() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
    void sleep(double seconds) override {
        // Short slices so that Ctrl+C ends a pause at once.
        using namespace std::chrono;
        const auto end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
        for (;;) {
            check_interrupt();
            const auto now = steady_clock::now();
            if (now >= end) break;
            std::this_thread::sleep_for(std::min<steady_clock::duration>(end - now, milliseconds(20)));
        }
    }
    long long random_int(long long low, long long high) override {
        std::uniform_int_distribution<long long> dist(low, high);
        return dist(engine_);
    }

private:
    std::mt19937_64 engine_{std::random_device{}()};
};

RealTimeSource g_real;
TimeSource* g_source = &g_real;

}  // namespace

double now_seconds() { return g_source->now_seconds(); }

std::int64_t now_millis() { return g_source->now_millis(); }

void sleep_seconds(double seconds) {
    if (std::isnan(seconds) || seconds < 0) throw std::invalid_argument("sleep length must be non-negative");
    // The clock counts nanoseconds in 64 bits: a longer pause (292 years, infinity) cannot be
    // waited for, and converting it would overflow. Half of that leaves room for the clock's
    // own reading it is added to.
    constexpr double longest = std::chrono::duration<double>(std::chrono::steady_clock::duration::max()).count() / 2;
    if (!(seconds <= longest)) throw std::invalid_argument("sleep length too long to wait for");
    g_source->sleep(seconds);
}

long long random_int(long long low, long long high) {
    if (low > high) throw std::invalid_argument("empty range for random_int");
    return g_source->random_int(low, high);
}

ScopedTimeSource::ScopedTimeSource(TimeSource& source) : previous_(g_source) { g_source = &source; }

ScopedTimeSource::~ScopedTimeSource() { g_source = previous_; }

}  // namespace platform
