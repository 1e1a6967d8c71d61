// The pieces that the files of platform::http share: one request and its reply, redirects not
// followed (the step that send() repeats along a chain of redirects), and their helpers.
#pragma once

#include "platform/http.h"

#include <string>
#include <string_view>

namespace platform::http {

// Sends the request over a connection kept from an earlier request to the same host when there
// is one, and returns the reply, whatever its status.
Response exchange(const Request& request);

// The request's address with its query appended.
std::string full_url(const Request& request);

// Whether two header names (or other protocol words) are equal, ASCII letters in either case.
bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace platform::http
