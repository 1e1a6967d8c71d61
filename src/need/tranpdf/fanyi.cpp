#include "need/tranpdf/fanyi.h"

#include "need/private/baidu.h"
#include "need/private/deepl.h"
#include "need/private/google.h"
#include "need/private/qq.h"
#include "platform/clock.h"
#include "translators/alibaba.h"
#include "translators/bing.h"

namespace need::tranpdf {

std::optional<std::string> fanyi(const std::string& text, const std::string& translation, const std::string& api_key,
                                 const std::string& secretKey, double seconds) {
    // A failing engine must not cost the page: whatever it throws, Ctrl+C included, the block
    // gets the failure text and the job goes on.
    try {
        if (translation == "bing") return translators::bing(text, seconds);
        if (translation == "google") return private_::google_translate(text, seconds);
        if (translation == "alibaba") return translators::alibaba(text, seconds);
        if (translation == "qq") return private_::qq_translate(text, api_key, secretKey, seconds);
        if (translation == "baidu") return private_::baidu_translate(text, api_key, secretKey, seconds);
        if (translation == "deepl") {
            // The DeepL client does not pause by itself.
            platform::sleep_seconds(seconds);
            const private_::DeeplTranslator translator(api_key);
            return translator.translate(text, translator.AUTO, translator.ZH);
        }
        return std::nullopt;
    } catch (...) {
        return translation + kEngineFailureText;
    }
}

}  // namespace need::tranpdf
