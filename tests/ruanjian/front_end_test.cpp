#include "need/ruanjian/front_end.h"

#include "need/ruanjian/corpus_file.h"
#include "platform/interrupt.h"
#include "platform/open_with_app.h"
#include "platform/settings.h"
#include "support/fake_time.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

using need::ruanjian::JobRequest;
using need::ruanjian::kIntroduction;
using need::ruanjian::Pipeline;
using need::ruanjian::run_front_end;
using need::ruanjian::State;
using testing_support::FakeTime;
using testing_support::TempDir;

namespace {

const std::string kPrompt = "请输入指令(出现卡顿情况请点击回车Enter唤醒)：";
const std::string kExit = "程序退出中,<如果出现异常请联系 https://velmo.example>，5秒后关闭！\n";
const std::string kIntro = std::string(kIntroduction) + "\n";
const std::string kDialog = "请选择pdf文本上传！\n";
const std::string kConfig = R"({"translation": "baidu", "sleep_seconds": 1, "offset": 30, "font_size": 11,
  "qq_key": "q", "split": 0, "qq_secret": "qs", "baidu_key": "bk", "baidu_secret": "bs", "deepl_key": "dk"})";
const std::string kStatus = "目前你使用的翻译器为：baidu，睡眠时间为：1.0，排版偏移值为：30。\n\n";

// A working folder with a configuration and a corpus cache file, a console with scripted input,
// a recording pipeline and a fake clock; no desktop, so the dialog asks on the console.
struct FrontEndTest : ::testing::Test {
    TempDir dir;
    State state;
    platform::MemoryConsole console;
    FakeTime time;
    platform::ScopedSettings settings{platform::Settings{}};
    std::vector<JobRequest> jobs;
    int loads = 0;
    std::vector<std::string> opened;
    platform::ScopedAppOpener opener{[this](const std::string& path) { opened.push_back(path); }};
    Pipeline pipeline;

    FrontEndTest() {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        state.config_file = dir / "velmo.txt";
        state.corpus_file = dir / "corpus";
        testing_support::write_file(state.config_file, kConfig);
        need::ruanjian::write_corpus_file(state.corpus_file, "");
        pipeline.load = [this] { ++loads; };
        pipeline.run_job = [this](platform::Console& c, const JobRequest& job) {
            jobs.push_back(job);
            c.write_line("[job]");
        };
    }

    int run(std::vector<std::string> lines) {
        for (auto& l : lines) console.add_input(l);
        return run_front_end(console, state, pipeline);
    }
};

TEST_F(FrontEndTest, ExitShowsOnlyTheExitMessageAfterStartUp) {
    EXPECT_EQ(run({"exit"}), 0);
    EXPECT_EQ(console.output(), kStatus + kIntro + kPrompt + kExit);
    EXPECT_EQ(time.sleeps, std::vector<double>{5});
    EXPECT_TRUE(jobs.empty());
}

TEST_F(FrontEndTest, EndOfInputAndCtrlCAtThePromptEndThroughTheGuard) {
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(console.output(), kStatus + kIntro + kPrompt + kExit);

    console.clear_output();
    time.sleeps.clear();
    platform::request_interrupt();
    EXPECT_EQ(run({"exit"}), 0);  // the interrupt is taken at the first prompt
    EXPECT_EQ(console.output(), kStatus + kIntro + kPrompt + kExit);
    EXPECT_EQ(time.sleeps, std::vector<double>{5});
}

TEST_F(FrontEndTest, AnyOtherLineTranslatesWithTheConfiguredValues) {
    EXPECT_EQ(run({"", "/tmp/a.pdf", "Exit", "/tmp/b.pdf", " exit", "", "exit"}), 0);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(loads, 1);  // the pipeline loads once, at the first translation
    const JobRequest& job = jobs[0];
    EXPECT_EQ(job.file_name, "/tmp/a.pdf");
    EXPECT_EQ(job.translation, "baidu");
    EXPECT_EQ(job.key_id, "bk");
    EXPECT_EQ(job.secret_id, "bs");
    EXPECT_EQ(job.sleep_seconds, 1.0);
    EXPECT_EQ(job.watermark, platform::settings().watermark);
    EXPECT_EQ(job.offset, 30);
    EXPECT_EQ(job.start_page, 0);
    EXPECT_EQ(job.end_page, 0);
    EXPECT_EQ(job.font_size, 11);
    // "Exit" and " exit" are no commands: each opened the dialog, whose answers were the next lines.
    EXPECT_EQ(jobs[1].file_name, "/tmp/b.pdf");
    EXPECT_EQ(jobs[2].file_name, "");
    const std::string one = kPrompt + kDialog + "/tmp/a.pdf\n[job]\n" + kIntro;
    const std::string two = kPrompt + kDialog + "/tmp/b.pdf\n[job]\n" + kIntro;
    const std::string three = kPrompt + kDialog + "\n[job]\n" + kIntro;
    EXPECT_EQ(console.output(), kStatus + kIntro + one + two + three + kPrompt + kExit);
}

TEST_F(FrontEndTest, PageRangeIsAskedWhenSplitIsOnAndBadAnswersGiveZero) {
    std::string config = kConfig;
    config.replace(config.find("\"split\": 0"), 10, "\"split\": 1");
    testing_support::write_file(state.config_file, config);
    struct Case {
        std::string first, last;
        long long start, end;
    };
    const std::vector<Case> cases = {
        {"2", "3", 2, 3}, {"3", "x", 0, 0}, {"x", "3", 0, 0}, {"2", "-1", 2, -1}, {" 4 ", "\u3000５\u3000", 4, 5},
        {"1_0", "1__0", 0, 0},
    };
    std::vector<std::string> input;
    for (const auto& c : cases) {
        input.insert(input.end(), {"", "/tmp/p.pdf", c.first, c.last});
    }
    input.push_back("exit");
    run(input);
    ASSERT_EQ(jobs.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(jobs[i].start_page, cases[i].start) << i;
        EXPECT_EQ(jobs[i].end_page, cases[i].end) << i;
    }
    EXPECT_NE(console.output().find("/tmp/p.pdf\n请输入开始翻译的页码: 请输入结束翻译的页码: [job]\n"), std::string::npos);
}

TEST_F(FrontEndTest, CancelledDialogStillCallsTheJobWithAnEmptyPath) {
    run({"", "", "exit"});
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].file_name, "");
    EXPECT_NE(console.output().find(kPrompt + kDialog + "\n[job]\n" + kIntro + kPrompt), std::string::npos);
}

TEST_F(FrontEndTest, ChangeOpensTheConfigurationAndEndsAfterTwoWaits) {
    EXPECT_EQ(run({"c"}), 0);
    EXPECT_EQ(opened, std::vector<std::string>{state.config_file.string()});
    EXPECT_EQ(console.output(), kStatus + kIntro + kPrompt + "程序5秒后关闭。\n" + kExit);
    EXPECT_EQ(time.sleeps, (std::vector<double>{5, 5}));
}

TEST_F(FrontEndTest, ChangeThatCannotOpenTheFileGoesStraightToTheGuard) {
    platform::ScopedAppOpener failing([](const std::string&) { throw std::runtime_error("no application"); });
    EXPECT_EQ(run({"change"}), 0);
    EXPECT_EQ(console.output(), kStatus + kIntro + kPrompt + kExit);
    EXPECT_EQ(time.sleeps, std::vector<double>{5});
}

TEST_F(FrontEndTest, ShutAndCikuReturnToThePromptWithoutTheIntroduction) {
    run({"s", "shut", "exit"});
    EXPECT_EQ(console.output(), kStatus + kIntro + kPrompt + "关闭成功\n" + kPrompt + "关闭成功\n" + kPrompt + kExit);
}

TEST_F(FrontEndTest, MissingConfigurationLetsCommandsRunButATranslationEndsTheProgram) {
    std::filesystem::remove(state.config_file);
    EXPECT_EQ(run({"shut", "", "/tmp/a.pdf", "exit"}), 0);
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(loads, 1);  // the pipeline loads before the missing values are noticed
    EXPECT_EQ(console.output(), "配置文件不正确出现错误，请仔细检查配置文件。\n" + kIntro + kPrompt + "关闭成功\n" +
                                    kPrompt + kDialog + "/tmp/a.pdf\n" + kExit);
}

TEST_F(FrontEndTest, MissingCorpusCacheFileEndsAtStartWithTheExitMessageOnly) {
    std::filesystem::remove(state.corpus_file);
    EXPECT_EQ(run({"exit"}), 0);
    EXPECT_EQ(console.output(), kExit);
}

TEST_F(FrontEndTest, FailingPipelineLoadOrEscapingJobFailureEndsTheProgram) {
    pipeline.load = [] { throw std::runtime_error("word list missing"); };
    EXPECT_EQ(run({"", "/tmp/a.pdf", "exit"}), 0);
    EXPECT_EQ(console.output(), kStatus + kIntro + kPrompt + kDialog + "/tmp/a.pdf\n" + kExit);
}

TEST_F(FrontEndTest, CtrlCDuringTheGuardsWaitEndsWithCodeOne) {
    time.on_sleep = [](double) { throw platform::Interrupted(); };
    EXPECT_EQ(run({"exit"}), 1);
}

}  // namespace
