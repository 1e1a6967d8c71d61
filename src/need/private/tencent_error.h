// The failure the Tencent clients raise when a service refuses a request or answers with a
// reply that lacks what was asked for. Messages never carry credentials.
#pragma once

#include <stdexcept>

namespace need::private_ {

struct ServiceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace need::private_
