// The user's remote corpus: fetching it by key id, merging it, and the commands that load it
// and switch it off.
#pragma once

#include "need/ruanjian/state.h"
#include "platform/console.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace need::ruanjian {

// Asks the corpus server for the corpus of a key id (10-second connect and read time-outs) and
// returns its reply as JSON, whatever the status; throws when it does not come or is no JSON.
nlohmann::json fetch_corpus(const std::string& key_id);

// Merges the reply's {"source", "target"} pairs into the corpus, later pairs winning. Throws
// at the first element that is not such a pair (keeping the pairs before it) and for a reply
// that is not an array (an empty object or text merges nothing).
void merge_corpus(tranpdf::Corpus& corpus, const nlohmann::json& reply);

// Start-up: reads the key id from state.corpus_file (failures escape) and, when it has more
// than 3 characters, loads that corpus; a failed load gets its message and start-up goes on.
void load_startup_corpus(State& state, platform::Console& console);

// The `ciku` command: asks for a key id, loads its corpus into the current one and remembers the
// key id in the cache file. Failures of the load get a message; the prompt's failures escape.
void ciku(State& state, platform::Console& console);

// The `shut` command: forgets the key id (also in the cache file) and empties the corpus.
void shut(State& state, platform::Console& console);

}  // namespace need::ruanjian
