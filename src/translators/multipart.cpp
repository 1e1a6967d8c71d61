#include "translators/multipart.h"

#include <algorithm>

namespace translators {

MultipartBody multipart_form(const platform::http::Pairs& fields) {
    std::string boundary = "----VelmoFormBoundary7MA4YWxkTrZu0gW";
    auto occurs = [&] {
        return std::any_of(fields.begin(), fields.end(), [&](const auto& field) {
            return field.first.find(boundary) != std::string::npos || field.second.find(boundary) != std::string::npos;
        });
    };
    for (int n = 0; occurs(); ++n) boundary += std::to_string(n % 10);

    MultipartBody out;
    out.content_type = "multipart/form-data; boundary=" + boundary;
    for (const auto& [name, value] : fields) {
        out.body += "--" + boundary + "\r\n";
        out.body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
        out.body += value + "\r\n";
    }
    out.body += "--" + boundary + "--\r\n";
    return out;
}

}  // namespace translators
