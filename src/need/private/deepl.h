// Client of version 2 of the DeepL API on its free endpoint.
#pragma once

#include <string>

namespace need::private_ {

class DeeplTranslator {
public:
    // Keeps the authentication key; sends nothing.
    explicit DeeplTranslator(std::string api_key);

    // Translates `text` from `source_lang` (AUTO: the service detects it) into `target_lang` with
    // one request. Throws ServiceError on an error status or a reply without exactly one translation.
    std::string translate(const std::string& text = "Happy coding!", const std::string& source_lang = "",
                          const std::string& target_lang = "IT") const;

    const std::string BASE_URL;  // https://<deepl host>/v2
    const std::string EN = "EN";
    const std::string FR = "FR";
    const std::string IT = "IT";
    const std::string JA = "JA";
    const std::string ES = "ES";
    const std::string NL = "NL";
    const std::string PL = "PL";
    const std::string PT = "PT";
    const std::string RU = "RU";
    const std::string ZH = "ZH";
    const std::string DE = "DE";
    const std::string AUTO = "";  // no language: the parameter is left out of the request

private:
    std::string api_key_;
};

}  // namespace need::private_
