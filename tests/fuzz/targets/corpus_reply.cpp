// A corpus server's reply, read and merged into the corpus as the `ciku` command does.
#include "need/ruanjian/corpus.h"
#include "text/json.h"

#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    need::tranpdf::Corpus corpus;
    try {
        need::ruanjian::merge_corpus(corpus, text::parse_json(std::string_view(reinterpret_cast<const char*>(data), size)));
    } catch (const std::exception&) {
        // No JSON, or no list of pairs: the load fails with its message.
    }
    return 0;
}
