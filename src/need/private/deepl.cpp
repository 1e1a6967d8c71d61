#include "need/private/deepl.h"

#include "need/private/service_reply.h"
#include "platform/settings.h"

namespace need::private_ {

DeeplTranslator::DeeplTranslator(std::string api_key)
    : BASE_URL("https://" + platform::settings().deepl_host + "/v2"), api_key_(std::move(api_key)) {}

std::string DeeplTranslator::translate(const std::string& text, const std::string& source_lang,
                                       const std::string& target_lang) const {
    platform::http::Request request;
    // The service takes a POST with the fields as a form and the key in the Authorization header
    // only: a GET, or a key in the address or the form, is refused (and an address with the key
    // would end up in the logs of servers and proxies).
    request.method = "POST";
    request.url = BASE_URL + "/translate";
    request.headers = {{"Authorization", "DeepL-Auth-Key " + api_key_},
                       {"Content-Type", "application/x-www-form-urlencoded"}};
    platform::http::Pairs fields = {{"text", text}};
    // A language without value is left out altogether, never sent empty.
    if (!source_lang.empty()) fields.emplace_back("source_lang", source_lang);
    if (!target_lang.empty()) fields.emplace_back("target_lang", target_lang);
    request.body = platform::http::form_encode(fields);

    const ServiceReply reply("DeepL");
    const platform::http::Response response = reply.send(request, {api_key_});
    if (response.status >= 400 && response.status <= 599) {
        reply.fail("answered with HTTP status " + std::to_string(response.status));
    }
    const nlohmann::json body = reply.parse(response.body);
    const nlohmann::json& translations = reply.member(body, "translations");
    if (translations.is_array() && translations.size() > 1) reply.fail("more than one translation");
    return reply.text(reply.member(reply.first(translations, "\"translations\""), "text"), "\"text\"");
}

}  // namespace need::private_
