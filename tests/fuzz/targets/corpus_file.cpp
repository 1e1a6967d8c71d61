// The corpus cache file: the key id it holds, or its error.
#include "need/ruanjian/corpus_file.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        need::ruanjian::load_variavle(fuzz::scratch_file("corpus.pkl", data, size));
    } catch (const need::ruanjian::CorpusFileError&) {
    }
    return 0;
}
