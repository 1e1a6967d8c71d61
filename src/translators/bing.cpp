#include "translators/bing.h"

#include "platform/http.h"
#include "platform/settings.h"
#include "translators/bing_page.h"
#include "translators/pieces.h"
#include "translators/web.h"

namespace translators {
namespace {

constexpr std::size_t kMaxCharacters = 1000;
constexpr const char* kService = "Bing";

namespace http = platform::http;

std::string translate_piece(http::Session& session, const std::string& site, const std::string& piece) {
    const std::string page_url = site + "/Translator";

    // IG, IID, key and token are only good for a short while: read them anew for every request.
    http::Request page;
    page.url = page_url;
    page.headers = browser_headers(page_url);
    const http::Response page_reply = session.send(page);
    require_success(page_reply, kService);
    const BingPageParams params = read_bing_page(page_reply.body);

    http::Request request;
    request.method = "POST";
    // The page's own script asks with "&&" after isVertical; we ask the same way.
    request.url = site + "/ttranslatev3?isVertical=1&&IG=" + http::form_encode(params.ig) +
                  "&IID=" + http::form_encode(params.iid);
    request.headers = browser_headers(page_url);
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.body = http::form_encode(http::Pairs{
        {"text", piece},
        {"fromLang", "auto-detect"},
        {"to", "zh-Hans"},
        {"tryFetchingGenderDebiasedTranslations", "true"},
        {"token", params.token},
        {"key", params.key},
    });
    const http::Response reply = session.send(request);
    require_success(reply, kService);
    return text_at(read_json(reply, kService), "/0/translations/0/text", kService);
}

}  // namespace

std::string bing(const std::string& text, double sleep_seconds) {
    const std::string site = "https://" + platform::settings().bing_host;
    http::Session session;
    return translate_in_pieces(text, kMaxCharacters, sleep_seconds,
                               [&](const std::string& piece) { return translate_piece(session, site, piece); });
}

}  // namespace translators
