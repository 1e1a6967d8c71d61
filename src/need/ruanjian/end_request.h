// The way `exit`, `change` and an unreadable configuration end the program: raised where the
// user asks for the end, caught by the main guard like any other failure.
#pragma once

#include <exception>

namespace need::ruanjian {

struct EndRequest : std::exception {
    const char* what() const noexcept override { return "end request"; }
};

}  // namespace need::ruanjian
