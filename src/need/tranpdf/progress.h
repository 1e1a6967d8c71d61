// Progress lines: each starts with a carriage return and has no line end, so it overwrites the
// one before it on the console.
#pragma once

#include "platform/console.h"

#include <string_view>

namespace need::tranpdf {

// Prints "\r" + label + the percentage (done * 100 / total, no decimals, a half to the even
// neighbour) + "%", and flushes the console.
void print_progress(platform::Console& console, std::string_view label, long long done, long long total);

}  // namespace need::tranpdf
