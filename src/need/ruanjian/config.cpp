#include "need/ruanjian/config.h"

#include "need/ruanjian/end_request.h"
#include "platform/clock.h"
#include "platform/open_with_app.h"
#include "text/json.h"
#include "text/pyformat.h"
#include "text/pyparse.h"
#include "text/utf8.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

namespace need::ruanjian {
namespace {

using nlohmann::json;

struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string read_bytes(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(
#ifdef _WIN32
        _wfopen(path.c_str(), L"rb"),
#else
        std::fopen(path.c_str(), "rb"),
#endif
        &std::fclose);
    if (!f) throw ConfigError("cannot open " + path.string());
    std::string bytes;
    char buf[8192];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) bytes.append(buf, n);
    if (std::ferror(f.get())) throw ConfigError("cannot read " + path.string());
    return bytes;
}

// The file's text as UTF-8: it is written in the system's default encoding, which is UTF-8
// here and the ANSI code page on Windows.
std::string system_text_to_utf8(const std::string& bytes) {
#ifdef _WIN32
    if (bytes.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) throw ConfigError("not in the system's code page");
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
    const int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(m), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), m, nullptr, nullptr);
    return out;
#else
    if (!text::is_valid_utf8(bytes)) throw ConfigError("not UTF-8");
    return bytes;
#endif
}

// Texts as they stand; any other JSON value as its JSON text (a numeric key id stays usable).
std::string as_text(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

double to_float(const json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_string()) {
        if (const auto d = text::parse_float(v.get<std::string>())) return *d;
    }
    throw ConfigError("not a real number: " + v.dump());
}

long long to_int(const json& v) {
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<long long>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<unsigned long long>();
        if (u <= static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return static_cast<long long>(u);
    } else if (v.is_number_float()) {
        // Cut toward zero, as long as the value is finite and fits.
        const double t = std::trunc(v.get<double>());
        if (std::isfinite(t) && t >= -9223372036854775808.0 && t < 9223372036854775808.0) return static_cast<long long>(t);
    } else if (v.is_boolean()) {
        return v.get<bool>() ? 1 : 0;
    } else if (v.is_string()) {
        if (const auto i = text::parse_int(v.get<std::string>())) return *i;
    }
    throw ConfigError("not a whole number: " + v.dump());
}

const json& key(const json& config, const char* name) {
    const auto it = config.find(name);
    if (it == config.end()) throw ConfigError(std::string("missing key ") + name);
    return *it;
}

void read_keys(State& state, platform::Console& console) {
    const std::string content = system_text_to_utf8(read_bytes(state.config_file));
    // A byte-order mark is not JSON, though the JSON reader would skip it.
    if (content.rfind("\xEF\xBB\xBF", 0) == 0) throw ConfigError("byte-order mark");
    const json config = text::parse_json(content);
    if (!config.is_object()) throw ConfigError("not a JSON object");

    state.translation = as_text(key(config, "translation"));
    state.sleep_seconds = to_float(key(config, "sleep_seconds"));
    state.offset = to_int(key(config, "offset"));
    state.font_size = to_int(key(config, "font_size"));
    state.qq_key = as_text(key(config, "qq_key"));
    state.split_page = to_int(key(config, "split"));
    state.qq_secret = as_text(key(config, "qq_secret"));
    state.baidu_key = as_text(key(config, "baidu_key"));
    state.baidu_secret = as_text(key(config, "baidu_secret"));
    state.deepl_key = as_text(key(config, "deepl_key"));

    if (*state.translation == "qq") {
        state.key_id = state.qq_key;
        state.secret_id = state.qq_secret;
    }
    if (*state.translation == "baidu") {
        state.key_id = state.baidu_key;
        state.secret_id = state.baidu_secret;
    }
    if (*state.translation == "deepl") {
        state.key_id = state.deepl_key;
        state.secret_id = "";
    }

    console.write_line("目前你使用的翻译器为：" + *state.translation + "，睡眠时间为：" +
                       text::float_repr(*state.sleep_seconds) + "，排版偏移值为：" + std::to_string(*state.offset) +
                       "。\n");
}

}  // namespace

void read_config(State& state, platform::Console& console) {
    state.translation.reset();
    state.sleep_seconds.reset();
    state.offset.reset();
    state.font_size = 9;
    state.split_page = 0;
    state.qq_key = state.qq_secret = state.baidu_key = state.baidu_secret = state.deepl_key = "";
    state.key_id = state.secret_id = "";

    try {
        std::error_code ec;
        if (!std::filesystem::exists(state.config_file, ec)) {
            console.write_line("配置文件不正确出现错误，请仔细检查配置文件。");
            return;
        }
        read_keys(state, console);
        return;
    } catch (...) {
        // Whatever went wrong, the user fixes the file: show it and end the program.
    }
    console.write_line("配置文件读取失败，请仔细检查配置文件。");
    const std::u8string name = state.config_file.u8string();
    platform::open_with_app(std::string(name.begin(), name.end()));
    console.write_line("程序5秒后关闭。");
    platform::sleep_seconds(5);
    throw EndRequest();
}

}  // namespace need::ruanjian
