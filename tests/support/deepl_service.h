// A loopback stand-in for the DeepL API as it answers today: only a POST of a form to
// /v2/translate with the key in "Authorization: DeepL-Auth-Key KEY" is served; a key in the
// address or in the form gets 403, a missing or wrong key 403, a GET 405.
#pragma once

#include "support/test_server.h"

#include <string>
#include <utility>

namespace testing_support {

inline constexpr const char* kDeeplPath = "/v2/translate";

inline void serve_deepl(TestServer& server, const std::string& key, TestServer::Handler answer) {
    server.on("GET", kDeeplPath, [](const RecordedRequest&) {
        Reply r;
        r.status = 405;
        r.body = R"({"message":"Method not allowed"})";
        return r;
    });
    server.on("POST", kDeeplPath, [key, answer = std::move(answer)](const RecordedRequest& request) {
        const bool key_in_query = request.raw_query.find("auth_key") != std::string::npos;
        const bool key_in_form = request.body.rfind("auth_key=", 0) == 0 || request.body.find("&auth_key=") != std::string::npos;
        Reply refused;
        refused.status = 403;
        refused.body = R"({"message":"Forbidden"})";
        if (key_in_query || key_in_form || request.header("Authorization") != "DeepL-Auth-Key " + key) return refused;
        if (request.header("Content-Type") != "application/x-www-form-urlencoded") {
            refused.status = 400;
            return refused;
        }
        return answer(request);
    });
}

// Answers every accepted request with a fixed body and status.
inline void serve_deepl(TestServer& server, const std::string& key, std::string body, int status = 200) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    serve_deepl(server, key, [reply](const RecordedRequest&) { return reply; });
}

}  // namespace testing_support
