// A loopback TLS server standing in for a web translator, the settings that point the clients at
// it, and a fake clock that records the pauses.
#pragma once

#include "platform/settings.h"
#include "support/fake_time.h"
#include "support/test_server.h"
#include "support/translator_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace translator_pages;

class WebServiceTest : public testing::Test {
protected:
    static platform::Settings pointing_at(const testing_support::TestServer& server) {
        platform::Settings s;
        s.bing_host = server.host();
        s.alibaba_host = server.host();
        s.ca_bundle = testing_support::TestServer::ca_file();
        return s;
    }

    WebServiceTest() {
        time.on_sleep = [this](double) { requests_at_pause.push_back(server.request_count()); };
    }

    // The requests of one method and path, in order.
    std::vector<testing_support::RecordedRequest> requests_to(const std::string& method, const std::string& path) const {
        std::vector<testing_support::RecordedRequest> out;
        for (auto& r : server.requests())
            if (r.method == method && r.path == path) out.push_back(r);
        return out;
    }

    testing_support::TestServer server{testing_support::TestServer::Tls::on};
    platform::ScopedSettings settings{pointing_at(server)};
    testing_support::FakeTime time;
    std::vector<std::size_t> requests_at_pause;  // how many requests the server had seen at each pause
};

// A text of `n` copies of `unit` (code points, not bytes, when unit is one character).
inline std::string repeat(const std::string& unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}
