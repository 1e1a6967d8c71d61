// velmo.txt on a Chinese Windows: read in the ANSI code page (936, GBK), where a byte-order mark
// makes the file unreadable.
#include "need/ruanjian/config.h"
#include "need/ruanjian/end_request.h"
#include "platform/open_with_app.h"
#include "support/fake_time.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// "必应" in GBK.
const std::string kBingGbk = "\xb1\xd8\xd3\xa6";

std::string config_text(const std::string& engine) {
    return "{\"translation\": \"" + engine +
           "\", \"sleep_seconds\": 0.5, \"offset\": 0, \"font_size\": 9, \"qq_key\": \"\", \"split\": 0,"
           " \"qq_secret\": \"\", \"baidu_key\": \"\", \"baidu_secret\": \"\", \"deepl_key\": \"\"}";
}

struct ChineseWindowsConfig : ::testing::Test {
    testing_support::TempDir dir;
    testing_support::FakeTime time;
    need::ruanjian::State state;
    platform::MemoryConsole console;
    std::vector<std::string> opened;
    platform::ScopedAppOpener opener{[this](const std::string& path) { opened.push_back(path); }};

    void SetUp() override {
        ASSERT_EQ(GetACP(), 936u) << "run under Wine with LANG=zh_CN.UTF-8 (scripts/wine.sh)";
        state.config_file = dir.path() / "velmo.txt";
    }
};

TEST_F(ChineseWindowsConfig, AValueInGbkIsReadAsItsCharacters) {
    testing_support::write_file(state.config_file, config_text(kBingGbk));
    need::ruanjian::read_config(state, console);
    EXPECT_EQ(state.translation, "必应");
    EXPECT_EQ(console.output(), "目前你使用的翻译器为：必应，睡眠时间为：0.5，排版偏移值为：0。\n\n");
    EXPECT_TRUE(opened.empty());
}

TEST_F(ChineseWindowsConfig, AByteOrderMarkTakesTheReadFailureBranch) {
    testing_support::write_file(state.config_file, "\xEF\xBB\xBF" + config_text("bing"));
    EXPECT_THROW(need::ruanjian::read_config(state, console), need::ruanjian::EndRequest);
    EXPECT_EQ(console.output(), "配置文件读取失败，请仔细检查配置文件。\n程序5秒后关闭。\n");
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(time.sleeps, std::vector<double>{5});
}

}  // namespace
