#ifndef _WIN32  // Windows: dictionary_windows.cpp
#include "need/tranpdf/dictionary.h"

#include <enchant.h>

#include <memory>
#include <stdexcept>

namespace need::tranpdf {
namespace {

struct BrokerFree {
    void operator()(EnchantBroker* b) const { enchant_broker_free(b); }
};

}  // namespace

void open_dictionary(const std::string& tag) {
    std::unique_ptr<EnchantBroker, BrokerFree> broker(enchant_broker_init());
    if (!broker) throw std::runtime_error("spelling library could not start");
    EnchantDict* dict = enchant_broker_request_dict(broker.get(), tag.c_str());
    if (!dict) throw std::runtime_error("dictionary not available");
    enchant_broker_free_dict(broker.get(), dict);
}

}  // namespace need::tranpdf
#endif
