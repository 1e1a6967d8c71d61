// The Enchant dictionary every job checks for before it starts: a job cannot run without it.
#pragma once

#include <string>

namespace need::tranpdf {

// Throws std::runtime_error when Enchant has no dictionary for `tag` (e.g. "en_US"). Only asks
// whether it exists: the word list of a dictionary is never read for this.
void open_dictionary(const std::string& tag);

}  // namespace need::tranpdf
