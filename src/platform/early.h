// Work started in the background ahead of its first use, so that it overlaps whatever the
// program does meanwhile.
#pragma once

#include <functional>
#include <future>
#include <mutex>
#include <utility>

namespace platform {

template <class T>
class EarlyResult {
public:
    // Starts `work` on a thread of its own, unless work started earlier has not been taken yet.
    void start(std::function<T()> work) {
        std::lock_guard lock(m_);
        if (!pending_.valid()) pending_ = std::async(std::launch::async, std::move(work));
    }
    // The first time after start: the result of the early work, waited for, or its failure
    // thrown again. Otherwise `work` runs now, as it would have without the early start.
    T take_or(const std::function<T()>& work) {
        std::future<T> early;
        {
            std::lock_guard lock(m_);
            early = std::move(pending_);
        }
        if (early.valid()) return early.get();
        return work();
    }

private:
    std::mutex m_;
    std::future<T> pending_;  // its destructor waits for work still running
};

}  // namespace platform
