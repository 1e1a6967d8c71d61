#include "platform/http.h"

namespace platform::http {

void CookieJar::keep(const std::string& host, const Cookies& cookies) {
    if (cookies.empty()) return;
    Cookies& kept = by_host_[host];
    for (const auto& [name, value] : cookies) kept[name] = value;
}

const CookieJar::Cookies& CookieJar::of(const std::string& host) const {
    static const Cookies none;
    const auto found = by_host_.find(host);
    return found == by_host_.end() ? none : found->second;
}

std::optional<std::string> CookieJar::header_for(const std::string& host) const {
    const Cookies& cookies = of(host);
    if (cookies.empty()) return std::nullopt;
    std::string line;
    for (const auto& [name, value] : cookies) {
        if (!line.empty()) line += "; ";
        line += name + "=" + value;
    }
    return line;
}

}  // namespace platform::http
