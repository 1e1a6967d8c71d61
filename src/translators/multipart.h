// multipart/form-data bodies for requests that a web form would send.
#pragma once

#include "platform/http.h"

#include <string>

namespace translators {

struct MultipartBody {
    std::string content_type;  // "multipart/form-data; boundary=..."
    std::string body;
};

// One text part per field, in order, under a boundary that occurs in no value.
MultipartBody multipart_form(const platform::http::Pairs& fields);

}  // namespace translators
