#include "need/tranpdf/dictionary.h"
#include "need/tranpdf/final_request.h"
#include "platform/settings.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

using testing_support::Reply;
using testing_support::TestServer;

namespace {

Reply reply(int status, std::string body) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.content_type = "text/html";
    return r;
}

platform::Settings download_site(const std::string& url) {
    platform::Settings s;
    s.download_site = url;
    return s;
}

TEST(FinalRequest, SendsOneBareGetWithTheUserAgent) {
    TestServer server;
    server.on("GET", "/", reply(200, std::string(1 << 20, 'x')));
    platform::ScopedSettings settings(download_site(server.url() + "/"));
    need::tranpdf::send_final_request();
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/");
    EXPECT_EQ(requests[0].raw_query, "");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[0].header("User-Agent"),
              "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:23.0) Gecko/20100101 Firefox/23.0");
}

TEST(FinalRequest, AnUnreachableOrFailingSiteIsSilent) {
    int port = 0;
    {
        TestServer gone;  // a port that nothing listens on any more
        port = gone.port();
    }
    platform::ScopedSettings unreachable(download_site("http://127.0.0.1:" + std::to_string(port) + "/"));
    EXPECT_NO_THROW(need::tranpdf::send_final_request());

    TestServer server;
    server.on("GET", "/", reply(503, "down"));
    platform::ScopedSettings failing(download_site(server.url() + "/"));
    EXPECT_NO_THROW(need::tranpdf::send_final_request());
}

TEST(Dictionary, OpensEnUsAndFailsForAMissingOne) {
    EXPECT_NO_THROW(need::tranpdf::open_dictionary("en_US"));
    EXPECT_THROW(need::tranpdf::open_dictionary("zz_ZZ"), std::runtime_error);
}

// A check started early answers the next open of its own tag only: another tag is checked
// anew, and so is the same tag the time after.
TEST(Dictionary, AnEarlyCheckAnswersOnlyTheNextOpenOfItsTag) {
    using need::tranpdf::check_dictionary_early;
    using need::tranpdf::open_dictionary;
    check_dictionary_early("zz_ZZ");
    EXPECT_NO_THROW(open_dictionary("en_US"));
    EXPECT_THROW(open_dictionary("zz_ZZ"), std::runtime_error);
    EXPECT_THROW(open_dictionary("zz_ZZ"), std::runtime_error);
    check_dictionary_early("en_US");
    EXPECT_NO_THROW(open_dictionary("en_US"));
    EXPECT_THROW(open_dictionary("zz_ZZ"), std::runtime_error);
}

}  // namespace
