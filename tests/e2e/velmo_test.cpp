// The real program driven through its console, as a user meets it: standard input and output
// piped, no desktop (so the file dialog asks on the console), services on loopback.
#include "need/ruanjian/corpus_file.h"
#include "support/files.h"
#include "support/process.h"
#include "support/test_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

using namespace std::chrono_literals;
using testing_support::Process;
using testing_support::Reply;
using testing_support::TempDir;
using testing_support::TestServer;

namespace {

const std::string kPrompt = "请输入指令(出现卡顿情况请点击回车Enter唤醒)：";
const std::string kIntro =
    "（1）点击回车Enter打开文件进行翻译。\n"
    "（2）输入词库命令：ciku或简写k，开启并支持更新和更换语料库。输入关闭命令：shut或简写s，关闭语料库功能。\n"
    " (3) 输入更换命令：change或简写c，更换翻译器、排版等信息, 该命令会弹出配置文件，修改后重新运行程序即可。\n\n";
const std::string kExit = "程序退出中,<如果出现异常请联系 https://velmo.test>，5秒后关闭！\n";

std::string config(const std::string& engine, int split) {
    nlohmann::ordered_json j = {{"translation", engine}, {"sleep_seconds", 0}, {"offset", 0}, {"font_size", 9},
                                {"qq_key", ""},          {"split", split},      {"qq_secret", ""},
                                {"baidu_key", "appid"},  {"baidu_secret", "secret"}, {"deepl_key", ""}};
    return j.dump(2);
}

Reply json_reply(std::string body) {
    Reply r;
    r.body = std::move(body);
    return r;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// A ready working folder (configuration, empty corpus cache file, font) and loopback services.
struct VelmoRun : ::testing::Test {
    TempDir dir;
    TestServer baidu;
    TestServer corpus_server;
    TestServer download;
    std::map<std::string, std::string> env;

    VelmoRun() {
        testing_support::write_file(dir / "velmo.txt", config("baidu", 0));
        need::ruanjian::write_corpus_file(dir / "corpus", "");
        std::filesystem::copy_file(testing_support::kChineseFont, dir / "font.ttf");
        baidu.on("GET", "/api/trans/vip/translate", json_reply(R"({"trans_result":[{"src":"x","dst":"这是译文。"}]})"));
        download.on("GET", "/", json_reply("ok"));
        env = {{"DISPLAY", ""},
               {"WAYLAND_DISPLAY", ""},
               {"VELMO_PRODUCT_SITE", "https://velmo.test"},
               {"VELMO_BAIDU_HOST", baidu.host()},
               {"VELMO_CORPUS_SERVER", corpus_server.url()},
               {"VELMO_DOWNLOAD_SITE", download.url() + "/"}};
    }

    std::unique_ptr<Process> start() {
        return std::make_unique<Process>(std::string(VELMO_BINARY_DIR) + "/velmo", std::vector<std::string>{},
                                         dir.path().string(), env);
    }
};

TEST_F(VelmoRun, StartsWithTheStatusLineAndEndsAtEndOfInput) {
    auto p = start();
    const auto t0 = std::chrono::steady_clock::now();
    p->close_input();
    EXPECT_EQ(p->wait(20s), 0);
    EXPECT_GE(seconds_since(t0), 5.0);
    EXPECT_EQ(p->output(), "目前你使用的翻译器为：baidu，睡眠时间为：0.0，排版偏移值为：0。\n\n" + kIntro + kPrompt + kExit);
}

TEST_F(VelmoRun, WithoutConfigurationTheCommandsStillWork) {
    std::filesystem::remove(dir / "velmo.txt");
    auto p = start();
    p->write("shut\nexit\n");
    EXPECT_EQ(p->wait(20s), 0);
    EXPECT_EQ(p->output(), "配置文件不正确出现错误，请仔细检查配置文件。\n" + kIntro + kPrompt + "关闭成功\n" + kPrompt + kExit);
}

TEST_F(VelmoRun, MissingCorpusCacheFileShowsOnlyTheExitMessage) {
    std::filesystem::remove(dir / "corpus");
    auto p = start();
    EXPECT_EQ(p->wait(20s), 0);
    EXPECT_EQ(p->output(), kExit);
}

TEST_F(VelmoRun, AFourCharacterKeyIdIsFetchedAtStartUp) {
    need::ruanjian::write_corpus_file(dir / "corpus", "abcd");
    corpus_server.on("GET", "/corpus/all_words", json_reply(R"([{"source":"neural","target":"神经"}])"));
    auto p = start();
    p->write("exit\n");
    EXPECT_EQ(p->wait(20s), 0);
    EXPECT_EQ(p->output().rfind("加载远程语料库:abcd\n目前你使用的翻译器为：", 0), 0u) << p->output();
    ASSERT_EQ(corpus_server.request_count(), 1u);
    EXPECT_EQ(corpus_server.requests()[0].raw_query, "kid=abcd");
}

TEST_F(VelmoRun, TranslatesAPaperThroughBaiduAndComesBackToThePrompt) {
    const auto input = dir.copy_fixture("two-pages.pdf", "paper.pdf");
    auto p = start();
    p->write("\n" + input.string() + "\n");
    ASSERT_TRUE(p->wait_for_output("总的翻译时间为", 120s)) << p->output();
    ASSERT_TRUE(p->wait_for_output(kIntro + kPrompt, 20s)) << p->output();
    p->write("exit\n");
    EXPECT_EQ(p->wait(20s), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "translated_paper.pdf"));
    EXPECT_TRUE(std::filesystem::exists(dir / "merged_translated_paper.pdf"));
    EXPECT_FALSE(std::filesystem::exists(dir / "backup_paper.pdf"));
    EXPECT_GT(baidu.request_count(), 0u);
    EXPECT_EQ(download.request_count(), 1u);
    const std::string& out = p->output();
    EXPECT_NE(out.find(kPrompt + "请选择pdf文本上传！\n" + input.string() + "\n"), std::string::npos);
    EXPECT_NE(out.find("生成的翻译文件名称为:" + (dir / "translated_paper.pdf").string() + "\n"), std::string::npos);
}

TEST_F(VelmoRun, AWordListThatCannotBeLoadedEndsTheProgramOnceAPaperIsChosen) {
    // Loaded in the background from the start, the list is still checked before the job: the
    // program ends there, as when it was loaded in the foreground, and no document is begun.
    const auto input = dir.copy_fixture("two-pages.pdf", "paper.pdf");
    testing_support::write_file(dir / "latin1-words", "caf\xe9\n");
    for (const char* list : {"missing-words", "latin1-words"}) {
        env["VELMO_WORD_LIST"] = (dir / list).string();
        auto p = start();
        p->write("\n" + input.string() + "\n");
        EXPECT_EQ(p->wait(20s), 0) << list;
        EXPECT_TRUE(p->output().ends_with(kPrompt + "请选择pdf文本上传！\n" + input.string() + "\n" + kExit))
            << list << "\n" << p->output();
        EXPECT_FALSE(std::filesystem::exists(dir / "backup_paper.pdf")) << list;
        EXPECT_FALSE(std::filesystem::exists(dir / "translated_paper.pdf")) << list;
    }
}

TEST_F(VelmoRun, SplitAsksForPagesAndNamesTheDocumentsByThem) {
    testing_support::write_file(dir / "velmo.txt", config("baidu", 1));
    const auto input = dir.copy_fixture("arxiv-0807.3577.pdf", "paper.pdf");
    auto p = start();
    // Pages 2 to 3; then 3 and "x": a bad last page discards both, so the whole document.
    p->write("\n" + input.string() + "\n2\n3\n\n" + input.string() + "\n3\nx\nexit\n");
    EXPECT_EQ(p->wait(240s), 0) << p->output();
    EXPECT_TRUE(std::filesystem::exists(dir / "translated_paper_2_3.pdf"));
    EXPECT_TRUE(std::filesystem::exists(dir / "merged_translated_paper_2_3.pdf"));
    EXPECT_TRUE(std::filesystem::exists(dir / "translated_paper.pdf"));
    EXPECT_TRUE(std::filesystem::exists(dir / "merged_translated_paper.pdf"));
    EXPECT_NE(p->output().find("请输入开始翻译的页码: 请输入结束翻译的页码: "), std::string::npos);
}

TEST_F(VelmoRun, ACancelledDialogReachesTheJobAsAMissingFile) {
    auto p = start();
    p->write("\n\nexit\n");
    EXPECT_EQ(p->wait(20s), 0);
    EXPECT_NE(p->output().find(kPrompt + "请选择pdf文本上传！\n\n输入的文件不存在。\n" + kIntro + kPrompt + kExit),
              std::string::npos)
        << p->output();
}

TEST_F(VelmoRun, CtrlCAtThePromptEndsThroughTheGuard) {
    auto p = start();
    ASSERT_TRUE(p->wait_for_output(kPrompt, 10s));
    p->signal(SIGINT);
    EXPECT_EQ(p->wait(20s), 0);
    EXPECT_EQ(p->output().substr(p->output().size() - kExit.size()), kExit);
}

TEST_F(VelmoRun, ChangeOpensTheConfigurationThenEndsTenSecondsLater) {
    // A recording stand-in for the desktop's opener, first on PATH.
    const auto bin = dir / "bin";
    std::filesystem::create_directory(bin);
    testing_support::write_file(bin / "xdg-open", "#!/bin/sh\necho \"$@\" > \"" + (dir / "opened").string() + "\"\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    env["PATH"] = bin.string() + ":" + std::getenv("PATH");
    auto p = start();
    p->write("change\n");
    ASSERT_TRUE(p->wait_for_output("程序5秒后关闭。\n", 10s));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(p->wait(30s), 0);
    EXPECT_GE(seconds_since(t0), 9.5);
    EXPECT_EQ(testing_support::read_file(dir / "opened"), "velmo.txt\n");
    EXPECT_EQ(p->output().substr(p->output().size() - kExit.size()), kExit);
}

TEST_F(VelmoRun, CikuLoadsACorpusAndRemembersItsKeyId) {
    corpus_server.on("GET", "/corpus/all_words", json_reply(R"([{"source":"a","target":"b"}])"));
    auto p = start();
    p->write("ciku\nmy key&#\nexit\n");
    EXPECT_EQ(p->wait(20s), 0);
    EXPECT_NE(p->output().find("开始加载远程语料库。\n远程语料库加载成功。\n" + kPrompt + kExit), std::string::npos)
        << p->output();
    EXPECT_EQ(need::ruanjian::load_variavle(dir / "corpus"), "my key&#");
    EXPECT_EQ(corpus_server.requests().at(0).raw_query, "kid=my+key%26%23");
}

}  // namespace
