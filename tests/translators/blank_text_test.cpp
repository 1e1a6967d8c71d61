#include "translators/alibaba.h"
#include "translators/bing.h"

#include "service_fixture.h"

using BlankText = WebServiceTest;

TEST_F(BlankText, GivesNothingWithoutARequestOrAPause) {
    serve_bing(server, "好");
    serve_alibaba(server, "好");
    for (const std::string blank : {"", " \n\t", "\u3000\u00a0"}) {
        EXPECT_EQ(translators::bing(blank, 0.3), "");
        EXPECT_EQ(translators::alibaba(blank, 0.3), "");
    }
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_TRUE(time.sleeps.empty());
}
