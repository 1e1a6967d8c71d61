#include "need/private/tc3_signer.h"

#include <gtest/gtest.h>

using need::private_::tc3_sign;
using need::private_::Tc3Request;
using need::private_::utc_date;

// The worked example of Tencent Cloud's public "Signature v3" documentation: CVM
// DescribeInstances in ap-guangzhou, POST with a JSON body, signed at 1551113065. The documents
// print the key with its last seven characters masked as "*******", and the published values
// are those of exactly that text, so it is used as it stands.
TEST(Tc3Signer, ReproducesThePublishedExample) {
    Tc3Request request;
    request.service = "cvm";
    request.host = "cvm.tencentcloudapi.com";
    request.action = "DescribeInstances";
    request.content_type = "application/json; charset=utf-8";
    request.payload = R"({"Limit": 1, "Filters": [{"Values": ["\u672a\u547d\u540d"], "Name": "instance-name"}]})";
    request.timestamp = 1551113065;

    const auto s = tc3_sign(request, "AKIDz8krbsJ5yKBZQpn74WFkmLPx3*******", "Gu5t9xGARNpq86cd98joQYCN3*******");

    EXPECT_EQ(s.canonical_request,
              "POST\n/\n\n"
              "content-type:application/json; charset=utf-8\n"
              "host:cvm.tencentcloudapi.com\n"
              "x-tc-action:describeinstances\n\n"
              "content-type;host;x-tc-action\n"
              "35e9c5b0e3ae67532d3c9f17ead6c90222632e5b1ff7f6e89887f1398934f064");
    EXPECT_EQ(s.string_to_sign,
              "TC3-HMAC-SHA256\n1551113065\n2019-02-25/cvm/tc3_request\n"
              "7019a55be8395899b900fb5564e4200d984910f34794a27cb3fb7d10ff6a1e84");
    EXPECT_EQ(s.signature, "be4f67d323c78ab9acb7395e43c0dbcf822a9cfac32fea2449a7bc7726b770a3");
    EXPECT_EQ(s.authorization,
              "TC3-HMAC-SHA256 Credential=AKIDz8krbsJ5yKBZQpn74WFkmLPx3*******/2019-02-25/cvm/tc3_request, "
              "SignedHeaders=content-type;host;x-tc-action, "
              "Signature=be4f67d323c78ab9acb7395e43c0dbcf822a9cfac32fea2449a7bc7726b770a3");
}

TEST(Tc3Signer, TheScopeDateIsTheUtcDay) {
    // 1551113065 is 2019-02-26 00:44:25 in UTC+8 but still the 25th in UTC.
    EXPECT_EQ(utc_date(1551113065), "2019-02-25");
    EXPECT_EQ(utc_date(0), "1970-01-01");
    EXPECT_EQ(utc_date(1709251199), "2024-02-29");
    EXPECT_EQ(utc_date(1709251200), "2024-03-01");
}

TEST(Tc3Signer, EveryInputChangesTheSignature) {
    Tc3Request base;
    base.service = "tmt";
    base.host = "tmt.tencentcloudapi.com";
    base.action = "TextTranslate";
    base.content_type = "application/json; charset=utf-8";
    base.payload = "{}";
    base.timestamp = 1700000000;
    const std::string reference = tc3_sign(base, "id", "key").signature;

    auto changed = [&](auto edit) {
        Tc3Request r = base;
        edit(r);
        return tc3_sign(r, "id", "key").signature;
    };
    EXPECT_NE(changed([](Tc3Request& r) { r.payload = "{ }"; }), reference);
    EXPECT_NE(changed([](Tc3Request& r) { r.host = "127.0.0.1:8443"; }), reference);
    EXPECT_NE(changed([](Tc3Request& r) { r.action = "LanguageDetect"; }), reference);
    EXPECT_NE(changed([](Tc3Request& r) { r.timestamp += 1; }), reference);
    EXPECT_NE(tc3_sign(base, "id", "key2").signature, reference);
    // The id is not signed: it only names the key.
    EXPECT_EQ(tc3_sign(base, "other", "key").signature, reference);
}
