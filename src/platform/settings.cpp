#include "platform/settings.h"

#include "platform/files.h"
#include "platform/wide_text.h"

#include <cstdlib>
#include <stdexcept>

namespace platform {
namespace {

void apply(const char* name, std::string& field) {
#ifdef _WIN32
    // The narrow environment is in the ANSI code page; the wide one holds every character.
    if (const wchar_t* v = _wgetenv(widen(name).c_str())) field = narrow(v);
#else
    if (const char* v = std::getenv(name)) field = v;
#endif
}

const Settings* g_override = nullptr;

}  // namespace

#ifdef _WIN32
std::string shipped_word_list() {
    constexpr const char* kName = "american-english";
    try {
        return narrow((program_folder() / kName).wstring());
    } catch (const std::runtime_error&) {
        return kName;  // the system does not say where the program is: the working folder
    }
}
#endif

Settings Settings::from_environment() {
    Settings s;
    apply("VELMO_WATERMARK", s.watermark);
    apply("VELMO_PRODUCT_SITE", s.product_site);
    apply("VELMO_DOWNLOAD_SITE", s.download_site);
    apply("VELMO_CORPUS_SERVER", s.corpus_server);
    apply("VELMO_BING_HOST", s.bing_host);
    apply("VELMO_ALIBABA_HOST", s.alibaba_host);
    apply("VELMO_GOOGLE_HOST", s.google_host);
    apply("VELMO_GOOGLE_TKK", s.google_tkk);
    apply("VELMO_BAIDU_HOST", s.baidu_host);
    apply("VELMO_DEEPL_HOST", s.deepl_host);
    apply("VELMO_TENCENT_CLOUD_HOST", s.tencent_cloud_host);
    apply("VELMO_TENCENT_AI_HOST", s.tencent_ai_host);
    apply("VELMO_TENCENT_WEB_HOST", s.tencent_web_host);
    apply("VELMO_CA_BUNDLE", s.ca_bundle);
    apply("VELMO_WORD_LIST", s.word_list);
    apply("VELMO_ENCHANT_DICT", s.enchant_dict);
    return s;
}

const Settings& settings() {
    static const Settings from_env = Settings::from_environment();
    return g_override ? *g_override : from_env;
}

ScopedSettings::ScopedSettings(Settings s) : value_(std::move(s)), previous_(g_override) { g_override = &value_; }

ScopedSettings::~ScopedSettings() { g_override = previous_; }

}  // namespace platform
