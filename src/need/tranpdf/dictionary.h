// The Enchant dictionary every job checks for before it starts: a job cannot run without it.
#pragma once

#include <string>

namespace need::tranpdf {

// Throws std::runtime_error when Enchant has no dictionary for `tag` (e.g. "en_US"). Only asks
// whether it exists: the word list of a dictionary is never read for this.
void open_dictionary(const std::string& tag);
// Starts the check for `tag` in the background (Enchant loads all its providers first): the
// next open_dictionary of the same tag takes its answer.
void check_dictionary_early(const std::string& tag);
// The check itself, done anew at every call; one file for each system.
void look_up_dictionary(const std::string& tag);

}  // namespace need::tranpdf
