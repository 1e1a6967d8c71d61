// What the tests of the service clients share: a loopback server standing in for one service,
// the settings pointing at it, and a fake clock.
#pragma once

#include "need/private/service_reply.h"
#include "platform/settings.h"
#include "support/fake_time.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace client_tests {

using HostField = std::string platform::Settings::*;

// Default settings with the service's host set to the server's (and its CA trusted for TLS).
inline platform::Settings pointing_at(const testing_support::TestServer& server, HostField host, bool trust_ca = true) {
    platform::Settings s;
    s.*host = server.host();
    if (trust_ca) s.ca_bundle = testing_support::TestServer::ca_file();
    return s;
}

// Default settings with the service's host set to one where nothing listens any more.
inline platform::Settings pointing_nowhere(HostField host) {
    platform::Settings s;
    testing_support::TestServer gone;
    s.*host = gone.host();
    return s;
}

// The message of the ServiceError that `call` throws; a test failure when it throws none.
template <class Call>
std::string failure_message(Call call) {
    try {
        call();
    } catch (const need::private_::ServiceError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no ServiceError";
    return "";
}

// Answers every GET of one path with a fixed body and status.
template <HostField Host, testing_support::TestServer::Tls Tls = testing_support::TestServer::Tls::off>
class ServiceTest : public ::testing::Test {
protected:
    explicit ServiceTest(std::string path) : path_(std::move(path)) {}

    void answer(std::string body, int status = 200) {
        testing_support::Reply reply;
        reply.status = status;
        reply.body = std::move(body);
        server.on("GET", path_, reply);
    }

    testing_support::TestServer server{Tls};
    platform::ScopedSettings settings{pointing_at(server, Host)};
    testing_support::FakeTime time;

private:
    std::string path_;
};

// Captures what the process writes to stdout and stderr while it lives.
class OutputCapture {
public:
    OutputCapture() {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
    }
    // Everything written since the capture began; ends the capture.
    std::string take() {
        std::string out = ::testing::internal::GetCapturedStdout();
        return out + ::testing::internal::GetCapturedStderr();
    }
};

}  // namespace client_tests
