// The failure of a web translator: an error status, a page or reply that cannot be read.
#pragma once

#include <stdexcept>

namespace translators {

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace translators
