// The failure every service client raises when a service cannot be reached, refuses a request or
// answers with a reply that lacks what was asked for. Messages name the service and never carry
// credentials.
#pragma once

#include <stdexcept>

namespace need::private_ {

struct ServiceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace need::private_
