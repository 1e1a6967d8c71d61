// Wall clock, sleeping and random numbers. Everything goes through one replaceable source so
// tests can record pauses and script random draws without waiting.
#pragma once

#include <cstdint>

namespace platform {

class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual double now_seconds() = 0;
    virtual std::int64_t now_millis() = 0;
    // Sleeps for a non-negative number of seconds; the real one wakes for Ctrl+C.
    virtual void sleep(double seconds) = 0;
    // A random whole number in [low, high], both ends included.
    virtual long long random_int(long long low, long long high) = 0;
};

// Seconds since the Unix epoch, as a real number.
double now_seconds();
// Milliseconds since the Unix epoch.
std::int64_t now_millis();
// Sleeps `seconds`; throws std::invalid_argument for a negative pause or one longer than a
// century (infinity included), and Interrupted on Ctrl+C.
void sleep_seconds(double seconds);
// A random whole number in [low, high], both ends included.
long long random_int(long long low, long long high);

// Installs a source for the lifetime of the guard and restores the previous one after it.
class ScopedTimeSource {
public:
    explicit ScopedTimeSource(TimeSource& source);
    ~ScopedTimeSource();
    ScopedTimeSource(const ScopedTimeSource&) = delete;
    ScopedTimeSource& operator=(const ScopedTimeSource&) = delete;

private:
    TimeSource* previous_;
};

}  // namespace platform
