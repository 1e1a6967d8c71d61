// Small helpers shared by the Tencent client tests.
#pragma once

#include "platform/http.h"
#include "platform/settings.h"
#include "support/test_server.h"

#include <cstdlib>
#include <string>

namespace tencent_test {

// The pairs of a form body, decoded ("+" is a blank, %XX a byte), in their order.
inline platform::http::Pairs decode_form(const std::string& body) {
    auto decode = [](const std::string& s) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+') {
                out += ' ';
            } else if (s[i] == '%' && i + 2 < s.size()) {
                out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            } else {
                out += s[i];
            }
        }
        return out;
    };
    platform::http::Pairs pairs;
    std::size_t start = 0;
    while (!body.empty() && start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string item = body.substr(start, end - start);
        const std::size_t eq = item.find('=');
        pairs.emplace_back(decode(item.substr(0, eq)), eq == std::string::npos ? "" : decode(item.substr(eq + 1)));
        start = end + 1;
    }
    return pairs;
}

// Settings that send every Tencent service to one loopback TLS server.
inline platform::Settings settings_for(const testing_support::TestServer& server) {
    platform::Settings s;
    s.tencent_cloud_host = server.host();
    s.tencent_ai_host = server.host();
    s.tencent_web_host = server.host();
    s.ca_bundle = testing_support::TestServer::ca_file();
    return s;
}

// A reply with no extra headers.
inline testing_support::Reply reply(int status, std::string body, std::string content_type = "application/json",
                                    double delay_seconds = 0) {
    testing_support::Reply r;
    r.status = status;
    r.body = std::move(body);
    r.content_type = std::move(content_type);
    r.delay_seconds = delay_seconds;
    return r;
}

// The host of a port on which nothing listens any more.
inline std::string closed_host() {
    testing_support::TestServer gone(testing_support::TestServer::Tls::on);
    return gone.host();
}

}  // namespace tencent_test
