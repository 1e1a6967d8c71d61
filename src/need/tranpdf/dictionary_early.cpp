#include "need/tranpdf/dictionary.h"
#include "platform/early.h"

namespace need::tranpdf {
namespace {

struct EarlyCheck {
    std::mutex m;
    std::string tag;  // what the early check is about
    platform::EarlyResult<void> result;
};

EarlyCheck& early() {
    static EarlyCheck check;
    return check;
}

}  // namespace

void check_dictionary_early(const std::string& tag) {
    EarlyCheck& e = early();
    std::lock_guard lock(e.m);
    e.tag = tag;
    e.result.start([tag] { look_up_dictionary(tag); });
}

void open_dictionary(const std::string& tag) {
    EarlyCheck& e = early();
    std::unique_lock lock(e.m);
    if (e.tag != tag) {
        lock.unlock();
        look_up_dictionary(tag);
        return;
    }
    e.tag.clear();
    lock.unlock();
    e.result.take_or([&tag] { look_up_dictionary(tag); });
}

}  // namespace need::tranpdf
