// Names for files whose usual name is taken: "<Unix seconds><random 100..100000>.pdf".
#pragma once

#include <string>
#include <vector>

namespace need::tranpdf {

// A generated file name (no folder): the current Unix time in whole seconds, directly followed by
// a random whole number from 100 to 100000 and ".pdf". The clock is read and the number drawn
// anew until no file exists at folder joined with prefix + name for any of the prefixes, so the
// name can be used with each prefix without writing over anything. Throws std::runtime_error
// when no free name turns up.
std::string generated_name(const std::string& folder, const std::vector<std::string>& prefixes = {""});

}  // namespace need::tranpdf
