// The Enchant dictionary every job opens before it starts: a job cannot run without it.
#pragma once

#include <string>

namespace need::tranpdf {

// Opens the Enchant dictionary for `tag` (e.g. "en_US") and releases it again; throws
// std::runtime_error when Enchant has no such dictionary.
void open_dictionary(const std::string& tag);

}  // namespace need::tranpdf
