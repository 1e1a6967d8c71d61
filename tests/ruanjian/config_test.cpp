#include "need/ruanjian/config.h"

#include "need/ruanjian/end_request.h"
#include "platform/open_with_app.h"
#include "support/fake_time.h"
#include "support/files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using need::ruanjian::read_config;
using need::ruanjian::State;
using nlohmann::ordered_json;
using testing_support::FakeTime;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

const std::string kFailed = "配置文件读取失败，请仔细检查配置文件。\n";
const std::string kClosing = "程序5秒后关闭。\n";
const std::string kMissing = "配置文件不正确出现错误，请仔细检查配置文件。\n";

std::string status_line(const std::string& engine, const std::string& pause, const std::string& offset) {
    return "目前你使用的翻译器为：" + engine + "，睡眠时间为：" + pause + "，排版偏移值为：" + offset + "。\n\n";
}

// A complete configuration in the usual key order.
ordered_json base() {
    return ordered_json{{"translation", "bing"}, {"sleep_seconds", 1}, {"offset", 0},
                        {"font_size", 9},        {"qq_key", "QK"},     {"split", 0},
                        {"qq_secret", "QS"},     {"baidu_key", "BK"},  {"baidu_secret", "BS"},
                        {"deepl_key", "DK"}};
}

ordered_json with(const char* key, ordered_json value) {
    ordered_json j = base();
    j[key] = std::move(value);
    return j;
}

// Reads a configuration file in a fresh folder; the opener and the clock are recorded.
struct ConfigRun {
    TempDir dir;
    FakeTime time;
    State state;
    platform::MemoryConsole console;
    std::vector<std::string> opened;         // files opened with their application
    std::vector<std::string> output_at_open; // what the console showed at that moment
    platform::ScopedAppOpener opener{[this](const std::string& path) {
        opened.push_back(path);
        output_at_open.push_back(console.output());
    }};

    ConfigRun() { state.config_file = dir / "velmo.txt"; }
    void write(const std::string& bytes) { write_file(state.config_file, bytes); }
};

}  // namespace

TEST(Config, ValuesAndTheirConversions) {
    struct Case {
        const char* what;
        ordered_json config;
        std::string engine;
        double pause;
        std::string pause_text;
        long long offset, font_size, split;
    };
    const Case cases[] = {
        {"defaults", base(), "bing", 1.0, "1.0", 0, 9, 0},
        {"pause as text", with("sleep_seconds", "0.5"), "bing", 0.5, "0.5", 0, 9, 0},
        {"pause as text with blanks and exponent", with("sleep_seconds", " 1e-1\u3000"), "bing", 0.1, "0.1", 0, 9, 0},
        {"small pause", with("sleep_seconds", 1e-05), "bing", 1e-05, "1e-05", 0, 9, 0},
        {"pause true", with("sleep_seconds", true), "bing", 1.0, "1.0", 0, 9, 0},
        {"pause false", with("sleep_seconds", false), "bing", 0.0, "0.0", 0, 9, 0},
        {"offset cut toward zero", with("offset", 12.7), "bing", 1.0, "1.0", 12, 9, 0},
        {"negative offset cut toward zero", with("offset", -2.9), "bing", 1.0, "1.0", -2, 9, 0},
        {"offset as text", with("offset", " -3 "), "bing", 1.0, "1.0", -3, 9, 0},
        {"offset with an underscore", with("offset", "1_0"), "bing", 1.0, "1.0", 10, 9, 0},
        {"offset in full-width digits", with("offset", "\uff11\uff12"), "bing", 1.0, "1.0", 12, 9, 0},
        {"font size true", with("font_size", true), "bing", 1.0, "1.0", 0, 1, 0},
        {"font size with exponent", with("font_size", 1e1), "bing", 1.0, "1.0", 0, 10, 0},
        {"split as text", with("split", "2"), "bing", 1.0, "1.0", 0, 9, 2},
        {"engine in other case", with("translation", "Baidu"), "Baidu", 1.0, "1.0", 0, 9, 0},
        {"extra key", [] { auto j = base(); j["colour"] = {1, 2}; return j; }(), "bing", 1.0, "1.0", 0, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigRun run;
        run.write(c.config.dump());
        read_config(run.state, run.console);
        EXPECT_EQ(run.console.output(), status_line(c.engine, c.pause_text, std::to_string(c.offset)));
        EXPECT_EQ(run.state.translation, c.engine);
        EXPECT_EQ(run.state.sleep_seconds, c.pause);
        EXPECT_EQ(run.state.offset, c.offset);
        EXPECT_EQ(run.state.font_size, c.font_size);
        EXPECT_EQ(run.state.split_page, c.split);
        EXPECT_TRUE(run.opened.empty());
        EXPECT_TRUE(run.time.sleeps.empty());
    }
}

TEST(Config, CredentialsFollowTheEngineName) {
    struct Case {
        const char* engine;
        const char* key_id;
        const char* secret_id;
    };
    const Case cases[] = {
        {"qq", "QK", "QS"},   {"baidu", "BK", "BS"}, {"deepl", "DK", ""},
        {"bing", "", ""},     {"Baidu", "", ""},     {"google", "", ""},  {" qq", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        ConfigRun run;
        run.write(with("translation", c.engine).dump());
        read_config(run.state, run.console);
        EXPECT_EQ(run.state.key_id, c.key_id);
        EXPECT_EQ(run.state.secret_id, c.secret_id);
        EXPECT_EQ(run.state.qq_key, "QK");
        EXPECT_EQ(run.state.deepl_key, "DK");
    }
}

TEST(Config, NumericCredentialIsTakenAsItsText) {
    ConfigRun run;
    auto j = with("translation", "baidu");
    j["baidu_key"] = 20201234;
    run.write(j.dump());
    read_config(run.state, run.console);
    EXPECT_EQ(run.state.key_id, "20201234");
}

TEST(Config, UnreadableFilesTakeTheFailureBranch) {
    std::vector<std::pair<std::string, std::string>> files = {
        {"offset as a text with a fraction", with("offset", "12.7").dump()},
        {"pause not a number", with("sleep_seconds", "abc").dump()},
        {"pause null", with("sleep_seconds", nullptr).dump()},
        {"pause a list", with("sleep_seconds", {1}).dump()},
        {"font size a text with blanks inside", with("font_size", "1 2").dump()},
        {"split with two underscores", with("split", "1__0").dump()},
        {"offset past 64 bits", with("offset", 1e30).dump()},
        {"byte-order mark", "\xEF\xBB\xBF" + base().dump()},
        {"top-level array", "[" + base().dump() + "]"},
        {"invalid JSON", "{\"translation\": \"bing\","},
        {"empty file", ""},
        // Turned back into text, so deep nesting would overflow the stack.
        {"key nested 100,000 levels deep", [] {
             std::string s = base().dump();
             return s.replace(s.find("\"BK\""), 4, std::string(100000, '[') + std::string(100000, ']'));
         }()},
        {"pause nested 100,000 levels deep", [] {
             std::string s = base().dump();
             const std::string pause = "\"sleep_seconds\":1";
             return s.replace(s.find(pause), pause.size(),
                              "\"sleep_seconds\":" + std::string(100000, '[') + "1" + std::string(100000, ']'));
         }()},
        {"Latin-1 text", [] {
             std::string s = base().dump();
             return s.replace(s.find("bing"), 4, "b\xe9ing");
         }()},
    };
    for (const char* key : {"translation", "sleep_seconds", "offset", "font_size", "qq_key", "split", "qq_secret",
                            "baidu_key", "baidu_secret", "deepl_key"}) {
        ordered_json j = base();
        j.erase(key);
        files.emplace_back(std::string("missing ") + key, j.dump());
    }
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        ConfigRun run;
        run.write(bytes);
        EXPECT_THROW(read_config(run.state, run.console), need::ruanjian::EndRequest);
        EXPECT_EQ(run.console.output(), kFailed + kClosing);
        ASSERT_EQ(run.opened.size(), 1u);
        EXPECT_EQ(run.opened[0], run.state.config_file.string());
        EXPECT_EQ(run.output_at_open[0], kFailed);
        EXPECT_EQ(run.time.sleeps, std::vector<double>{5});
    }
}

TEST(Config, ValuesReadBeforeAFailureStay) {
    ConfigRun run;
    ordered_json j = base();
    j.erase("deepl_key");
    run.write(j.dump());
    EXPECT_THROW(read_config(run.state, run.console), need::ruanjian::EndRequest);
    EXPECT_EQ(run.state.translation, "bing");
    EXPECT_EQ(run.state.baidu_secret, "BS");
    EXPECT_EQ(run.state.key_id, "");
}

TEST(Config, AFolderInPlaceOfTheFileTakesTheFailureBranch) {
    ConfigRun run;
    std::filesystem::create_directory(run.state.config_file);
    EXPECT_THROW(read_config(run.state, run.console), need::ruanjian::EndRequest);
    EXPECT_EQ(run.console.output(), kFailed + kClosing);
}

TEST(Config, MissingFileLeavesTheDefaults) {
    ConfigRun run;
    run.state.translation = "stale";
    run.state.font_size = 20;
    read_config(run.state, run.console);
    EXPECT_EQ(run.console.output(), kMissing);
    EXPECT_FALSE(run.state.translation);
    EXPECT_FALSE(run.state.sleep_seconds);
    EXPECT_FALSE(run.state.offset);
    EXPECT_EQ(run.state.font_size, 9);
    EXPECT_EQ(run.state.split_page, 0);
    EXPECT_TRUE(run.opened.empty());
    EXPECT_TRUE(run.time.sleeps.empty());
}

TEST(Config, FileThatCannotBeOpenedEndsWithoutTheWait) {
    ConfigRun run;
    run.write("not json");
    platform::ScopedAppOpener failing([](const std::string&) { throw std::runtime_error("no application"); });
    try {
        read_config(run.state, run.console);
        FAIL() << "read_config returned";
    } catch (const need::ruanjian::EndRequest&) {
        FAIL() << "the opening failure must escape as it is";
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(run.console.output(), kFailed);
    EXPECT_TRUE(run.time.sleeps.empty());
}
