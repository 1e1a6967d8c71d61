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

void look_up_dictionary(const std::string& tag) {
    if (tag.empty()) throw std::runtime_error("no dictionary named");  // Enchant would complain on stderr
    std::unique_ptr<EnchantBroker, BrokerFree> broker(enchant_broker_init());
    if (!broker) throw std::runtime_error("spelling library could not start");
    // The providers look for the dictionary's files; requesting it would load all its words
    // (tens of milliseconds) only to free them again. Like a request, the check falls back
    // from "en_US" to "en".
    if (enchant_broker_dict_exists(broker.get(), tag.c_str()) != 1) throw std::runtime_error("dictionary not available");
}

}  // namespace need::tranpdf
#endif
