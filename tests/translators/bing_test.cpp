#include "translators/bing.h"
#include "translators/bing_page.h"
#include "translators/error.h"

#include "platform/http.h"
#include "service_fixture.h"

using testing_support::RecordedRequest;
using testing_support::Reply;

namespace {

TEST(BingPage, ReadsNewerAndOlderPages) {
    const auto newer = translators::read_bing_page(bing_page());
    EXPECT_EQ(newer.ig, "8A1F3C0E9B7D4E2FA65C1D0B3E7F9A21");
    EXPECT_EQ(newer.iid, "translator.5023");
    EXPECT_EQ(newer.key, "1700000000000");
    EXPECT_EQ(newer.token, "kR8sCq-TOKEN_a1");

    BingPageParts old;
    old.iid_element = R"(<div class="rich_tta" id="rich_tta" data-iid="translator.5028">)";
    old.helper = R"(var params_RichTranslateHelper = [1600000000000, "old-token", 900000, true, null];)";
    const auto older = translators::read_bing_page(bing_page(old));
    EXPECT_EQ(older.iid, "translator.5028");
    EXPECT_EQ(older.key, "1600000000000");
    EXPECT_EQ(older.token, "old-token");
}

TEST(BingPage, RefusesPagesWithoutWhatTheRequestNeeds) {
    BingPageParts no_ig;
    no_ig.ig = "";
    BingPageParts no_iid;
    no_iid.iid_element = R"(<div id="tta_outGDCont">)";
    BingPageParts other_id;
    other_id.iid_element = R"(<div id="tta_out" data-iid="translator.5023">)";
    BingPageParts no_helper;
    no_helper.helper = "";
    BingPageParts short_helper;
    short_helper.helper = "var params_AbusePreventionHelper = [1700000000000];";
    BingPageParts broken_helper;
    broken_helper.helper = "var params_AbusePreventionHelper = [1700000000000,\"tok";
    for (const BingPageParts& p : {no_ig, no_iid, other_id, no_helper, short_helper, broken_helper})
        EXPECT_THROW(translators::read_bing_page(bing_page(p)), translators::Error) << bing_page(p);
}

using Bing = WebServiceTest;

TEST_F(Bing, TranslatesWithTheParametersOfThePage) {
    serve_bing(server, "神经网络很有用。");

    EXPECT_EQ(translators::bing("Neural networks are useful.", 0.3), "神经网络很有用。");

    const auto posts = requests_to("POST", "/ttranslatev3");
    ASSERT_EQ(posts.size(), 1u);
    const RecordedRequest& post = posts[0];
    EXPECT_EQ(post.raw_query, "isVertical=1&&IG=8A1F3C0E9B7D4E2FA65C1D0B3E7F9A21&IID=translator.5023");
    EXPECT_EQ(post.body, platform::http::form_encode(platform::http::Pairs{
                             {"text", "Neural networks are useful."},
                             {"fromLang", "auto-detect"},
                             {"to", "zh-Hans"},
                             {"tryFetchingGenderDebiasedTranslations", "true"},
                             {"token", "kR8sCq-TOKEN_a1"},
                             {"key", "1700000000000"},
                         }));
    EXPECT_NE(post.header("Content-Type").find("application/x-www-form-urlencoded"), std::string::npos);
    EXPECT_NE(post.header("Cookie").find("MUID=3F2A"), std::string::npos);
    // One pause, after the translation request.
    EXPECT_EQ(time.sleeps, std::vector<double>{0.3});
    EXPECT_EQ(requests_at_pause, std::vector<std::size_t>{2});
}

TEST_F(Bing, LongTextGoesInPiecesEachWithAFreshPage) {
    int pages = 0;
    server.on("GET", "/Translator", [&](const RecordedRequest&) {
        const std::string n = std::to_string(++pages);
        BingPageParts p;
        p.helper = "var params_AbusePreventionHelper = [17000000000" + n + ",\"token-" + n + "\",3600000];";
        return reply(200, bing_page(p), "text/html");
    });
    int answers = 0;
    server.on("POST", "/ttranslatev3",
              [&](const RecordedRequest&) { return reply(200, bing_reply("[" + std::to_string(++answers) + "]")); });

    // 990 characters up to the last full stop within the first 1000, then 1200 without any.
    const std::string first = "A." + repeat("é", 987) + ".";
    const std::string text = first + repeat("x", 1200);
    EXPECT_EQ(translators::bing(text, 0.5), "[1][2][3]");

    const auto posts = requests_to("POST", "/ttranslatev3");
    ASSERT_EQ(posts.size(), 3u);
    const std::vector<std::string> pieces = {first, repeat("x", 1000), repeat("x", 200)};
    for (std::size_t i = 0; i < posts.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(posts[i].body, platform::http::form_encode(platform::http::Pairs{
                                     {"text", pieces[i]},
                                     {"fromLang", "auto-detect"},
                                     {"to", "zh-Hans"},
                                     {"tryFetchingGenderDebiasedTranslations", "true"},
                                     {"token", "token-" + n},
                                     {"key", "17000000000" + n},
                                 }))
            << "piece " << n;
    }
    EXPECT_EQ(time.sleeps, (std::vector<double>{0.5, 0.5, 0.5}));
    EXPECT_EQ(requests_at_pause, (std::vector<std::size_t>{2, 4, 6}));
}

TEST_F(Bing, FailuresOfThePageOrTheReplyAreErrors) {
    struct Case {
        const char* what;
        Reply page;
        Reply answer;
        std::size_t requests;
    };
    BingPageParts no_ig;
    no_ig.ig = "";
    BingPageParts no_token;
    no_token.helper = "";
    const Reply good_page = reply(200, bing_page(), "text/html");
    const Reply good_answer = reply(200, bing_reply("好"));
    const Case cases[] = {
        {"page without IG", reply(200, bing_page(no_ig), "text/html"), good_answer, 1},
        {"page without token", reply(200, bing_page(no_token), "text/html"), good_answer, 1},
        {"page with an error status", reply(503, bing_page(), "text/html"), good_answer, 1},
        {"translation with status 500", good_page, reply(500, "{}"), 2},
        {"reply that is not JSON", good_page, reply(200, "<html>busy</html>", "text/html"), 2},
        {"reply of another shape", good_page, reply(200, R"({"statusCode":205})"), 2},
        {"reply without a text", good_page, reply(200, R"([{"translations":[{"to":"zh-Hans"}]}])"), 2},
    };
    for (const Case& c : cases) {
        testing_support::TestServer local(testing_support::TestServer::Tls::on);
        platform::ScopedSettings here(pointing_at(local));
        local.on("GET", "/Translator", c.page);
        local.on("POST", "/ttranslatev3", c.answer);
        EXPECT_THROW(translators::bing("Some text.", 0), std::exception) << c.what;
        EXPECT_EQ(local.request_count(), c.requests) << c.what;
    }
}

TEST_F(Bing, NegativePauseFailsAfterTheRequest) {
    serve_bing(server, "好");
    EXPECT_THROW(translators::bing("Some text.", -1), std::invalid_argument);
    EXPECT_EQ(server.request_count(), 2u);
}

}  // namespace
