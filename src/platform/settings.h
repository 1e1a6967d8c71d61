// Every address and text that is ours to choose, with compiled-in defaults, each overridable by
// its VELMO_* environment variable (read once, at the first use).
#pragma once

#include <string>

namespace platform {

#ifdef _WIN32
// Windows has no system word list: the one shipped beside velmo.exe.
std::string shipped_word_list();
#endif

struct Settings {
    std::string watermark = "本文由 velmo 翻译 velmo.example";  // VELMO_WATERMARK
    std::string product_site = "https://velmo.example";              // VELMO_PRODUCT_SITE
    std::string download_site = "http://download.velmo.example/";    // VELMO_DOWNLOAD_SITE (full URL)
    std::string corpus_server = "https://corpus.velmo.example";      // VELMO_CORPUS_SERVER (scheme and host)
    std::string bing_host = "cn.bing.com";                           // VELMO_BING_HOST (HTTPS)
    std::string alibaba_host = "translate.alibaba.com";              // VELMO_ALIBABA_HOST (HTTPS)
    std::string google_host = "translate.google.com";                // VELMO_GOOGLE_HOST (HTTP)
    std::string google_tkk = "406644.3293161072";                    // VELMO_GOOGLE_TKK
    std::string baidu_host = "api.fanyi.baidu.com";                  // VELMO_BAIDU_HOST (HTTP)
    std::string deepl_host = "api-free.deepl.com";                   // VELMO_DEEPL_HOST (HTTPS)
    std::string tencent_cloud_host = "tmt.tencentcloudapi.com";      // VELMO_TENCENT_CLOUD_HOST (HTTPS)
    std::string tencent_ai_host = "api.ai.qq.com";                   // VELMO_TENCENT_AI_HOST (HTTPS)
    std::string tencent_web_host = "fanyi.qq.com";                   // VELMO_TENCENT_WEB_HOST (HTTPS)
    std::string ca_bundle;                                           // VELMO_CA_BUNDLE (empty: the system's)
#ifdef _WIN32
    std::string word_list = shipped_word_list();                     // VELMO_WORD_LIST
#else
    std::string word_list = "/usr/share/dict/american-english";      // VELMO_WORD_LIST
#endif
    std::string enchant_dict = "en_US";                              // VELMO_ENCHANT_DICT

    // The defaults with every VELMO_* variable that is set applied over them.
    static Settings from_environment();
};

// The settings in force: from the environment unless a test installed its own.
const Settings& settings();

// Installs settings for the lifetime of the guard (tests point services at loopback servers).
class ScopedSettings {
public:
    explicit ScopedSettings(Settings s);
    ~ScopedSettings();
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;

private:
    Settings value_;
    const Settings* previous_;
};

}  // namespace platform
