#include "support/fake_time.h"

#include <stdexcept>

namespace testing_support {

long long FakeTime::random_int(long long low, long long high) {
    random_ranges.emplace_back(low, high);
    if (randoms.empty()) return low;
    long long v = randoms.front();
    randoms.pop_front();
    if (v < low || v > high) throw std::logic_error("scripted random value outside the asked range");
    return v;
}

}  // namespace testing_support
