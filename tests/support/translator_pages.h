// Pages and replies shaped like those of the Bing and Alibaba web translators, for the loopback
// servers that play these services in tests.
#pragma once

#include "support/test_server.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace translator_pages {

// A reply of the loopback server.
inline testing_support::Reply reply(int status, std::string body, std::string content_type = "application/json",
                                    platform::http::Pairs headers = {}) {
    testing_support::Reply r;
    r.status = status;
    r.body = std::move(body);
    r.content_type = std::move(content_type);
    r.headers = std::move(headers);
    return r;
}

// The parts of a Bing translator page that the client reads; an empty one is left out.
struct BingPageParts {
    std::string ig = "8A1F3C0E9B7D4E2FA65C1D0B3E7F9A21";
    std::string iid_element = R"(<div id="tta_outGDCont" class="tta_outCont" data-iid="translator.5023">)";
    std::string helper = R"(var params_AbusePreventionHelper = [1700000000000,"kR8sCq-TOKEN_a1",3600000];)";
};

// A translator page shaped like the service's: IG inside the page's _G object, the output element
// carrying data-iid, the abuse-prevention array in a script.
inline std::string bing_page(const BingPageParts& p = {}) {
    return R"(<!DOCTYPE html><html lang="zh"><head><meta charset="utf-8" /><title>必应翻译</title>)"
           R"(<script type="text/javascript">//<![CDATA[
_G={Region:"CN",Lang:"zh-CN",ST:(typeof si_ST!=='undefined'?si_ST:new Date),Mkt:"zh-CN",RTL:false,)" +
           (p.ig.empty() ? std::string() : "IG:\"" + p.ig + "\",") +
           R"(EventID:"65a1b2c3d4",V:"web",P:"SERP"};//]]></script></head><body>
<div id="tta_leftPane"><textarea id="tta_input_ta" class="tta_text"></textarea></div>)" +
           p.iid_element + R"(<div id="tta_output_ta"></div></div>
<script type="text/javascript">//<![CDATA[
var curUrl="https:\/\/cn.bing.com\/translator";)" +
           p.helper + R"(var IsEdge=false;
//]]></script></body></html>)";
}

// The answer of /ttranslatev3 carrying one translation.
inline std::string bing_reply(const std::string& translation) {
    return nlohmann::json::array({{{"detectedLanguage", {{"language", "en"}, {"score", 1.0}}},
                                   {"translations", nlohmann::json::array({{{"text", translation}, {"to", "zh-Hans"}}})}}})
        .dump();
}

inline const std::string alibaba_home = "<!DOCTYPE html><html><head><title>阿里翻译</title></head><body></body></html>";

// The answer of /api/translate/csrftoken.
inline std::string alibaba_csrf_reply(const std::string& header_name = "X-XSRF-TOKEN",
                                      const std::string& token = "c2f1-9a7e-token") {
    return nlohmann::json{{"headerName", header_name}, {"token", token}, {"parameterName", "_csrf"}}.dump();
}

// The answer of /api/translate/text carrying one translation.
inline std::string alibaba_text_reply(const std::string& translation) {
    return nlohmann::json{{"success", true},
                          {"httpStatusCode", 200},
                          {"code", "OK"},
                          {"data", {{"translateText", translation}, {"detectLanguage", "en"}}}}
        .dump();
}

// Plays the Bing translator: the page (setting a cookie) and one fixed translation.
inline void serve_bing(testing_support::TestServer& server, const std::string& translation) {
    server.on("GET", "/Translator",
              reply(200, bing_page(), "text/html; charset=utf-8", {{"Set-Cookie", "MUID=3F2A; Path=/"}}));
    server.on("POST", "/ttranslatev3", reply(200, bing_reply(translation)));
}

// Plays the Alibaba translator: home page and token (each setting a cookie) and one fixed translation.
inline void serve_alibaba(testing_support::TestServer& server, const std::string& translation) {
    server.on("GET", "/", reply(200, alibaba_home, "text/html", {{"Set-Cookie", "cna=Qk9H; Path=/"}}));
    server.on("GET", "/api/translate/csrftoken",
              reply(200, alibaba_csrf_reply(), "application/json", {{"Set-Cookie", "XSRF-TOKEN=c2f1; Path=/"}}));
    server.on("POST", "/api/translate/text", reply(200, alibaba_text_reply(translation)));
}

}  // namespace translator_pages
