// One request and its reply, redirects not followed: the step that send() repeats along a chain
// of redirects.
#pragma once

#include "platform/http.h"

#include <string>

namespace platform::http {

// Sends the request over a connection kept from an earlier request to the same host when there
// is one, and returns the reply, whatever its status.
Response exchange(const Request& request);

// The request's address with its query appended.
std::string full_url(const Request& request);

}  // namespace platform::http
