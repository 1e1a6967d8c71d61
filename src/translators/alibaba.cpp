#include "translators/alibaba.h"

#include "platform/http.h"
#include "platform/settings.h"
#include "translators/error.h"
#include "translators/multipart.h"
#include "translators/pieces.h"
#include "translators/web.h"

namespace translators {
namespace {

constexpr std::size_t kMaxCharacters = 5000;
constexpr const char* kService = "Alibaba";

namespace http = platform::http;

// The anti-forgery token and the header the service wants it in.
struct Csrf {
    std::string header_name;
    std::string token;
};

Csrf fetch_csrf(http::Session& session, const std::string& site) {
    http::Request home;
    home.url = site + "/";
    home.headers = browser_headers(site + "/");
    require_success(session.send(home), kService);

    http::Request csrf;
    csrf.url = site + "/api/translate/csrftoken";
    csrf.headers = browser_headers(site + "/");
    const http::Response reply = session.send(csrf);
    require_success(reply, kService);
    const nlohmann::json body = read_json(reply, kService);
    Csrf out{text_at(body, "/headerName", kService), text_at(body, "/token", kService)};
    // Both come from the network and go into our next request's headers.
    if (!is_header_name(out.header_name) || !is_header_value(out.token))
        throw Error("Alibaba sent a token header that cannot be sent back");
    return out;
}

std::string translate_piece(http::Session& session, const std::string& site, const Csrf& csrf,
                            const std::string& piece) {
    const MultipartBody form = multipart_form({
        {"query", piece},
        {"srcLang", "auto"},
        {"tgtLang", "zh"},
        {"_csrf", csrf.token},
        {"domain", "general"},
    });
    http::Request request;
    request.method = "POST";
    request.url = site + "/api/translate/text";
    request.headers = browser_headers(site + "/");
    request.headers.emplace_back("Content-Type", form.content_type);
    request.headers.emplace_back(csrf.header_name, csrf.token);
    request.body = form.body;
    const http::Response reply = session.send(request);
    require_success(reply, kService);
    return text_at(read_json(reply, kService), "/data/translateText", kService);
}

}  // namespace

std::string alibaba(const std::string& text, double sleep_seconds) {
    if (is_blank(text)) return "";
    const std::string site = "https://" + platform::settings().alibaba_host;
    http::Session session;
    const Csrf csrf = fetch_csrf(session, site);
    return translate_in_pieces(text, kMaxCharacters, sleep_seconds, [&](const std::string& piece) {
        return translate_piece(session, site, csrf, piece);
    });
}

}  // namespace translators
