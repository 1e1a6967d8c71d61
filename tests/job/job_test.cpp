// Whole translation jobs on real papers: the Baidu engine and the download site on loopback.
#include "need/tranpdf/job.h"

#include "platform/interrupt.h"
#include "platform/settings.h"
#include "support/fake_time.h"
#include "support/files.h"
#include "support/pdf_probe.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using need::tranpdf::trans_pdf;
using testing_support::FakeTime;
using testing_support::Reply;
using testing_support::TempDir;
using testing_support::TestServer;
namespace fs = std::filesystem;

namespace {

const std::string kChinese = "这是一段翻译后的中文文本，用来替换原来的英文段落。";

// A console that raises Ctrl+C as soon as a given text has been written.
class TriggerConsole : public platform::MemoryConsole {
public:
    std::string trigger;
    void write(std::string_view text) override {
        platform::MemoryConsole::write(text);
        if (!trigger.empty() && output().find(trigger) != std::string::npos) {
            trigger.clear();
            platform::request_interrupt();
        }
    }
};

Reply reply(std::string body) {
    Reply r;
    r.body = std::move(body);
    return r;
}

int page_count(const fs::path& pdf) { return static_cast<int>(testing_support::page_dicts(pdf).size()); }

struct JobTest : ::testing::Test {
    TempDir dir;
    TestServer baidu;
    TestServer download;
    platform::ScopedSettings settings{[this] {
        platform::Settings s;
        s.baidu_host = baidu.host();
        s.download_site = download.url() + "/";
        return s;
    }()};
    FakeTime time;
    TriggerConsole console;
    fs::path previous_cwd = fs::current_path();

    JobTest() {
        baidu.on("GET", "/api/trans/vip/translate",
                 reply(R"({"trans_result":[{"src":"x","dst":")" + kChinese + R"("}]})"));
        download.on("GET", "/", reply("ok"));
        // The font is looked up in the working folder, as the program does.
        fs::copy_file(testing_support::kChineseFont, dir / "font.ttf");
        fs::current_path(dir.path());
        platform::clear_interrupt();
    }
    ~JobTest() override { fs::current_path(previous_cwd); }

    std::optional<std::string> run(const std::string& file, long long start = 0, long long end = 0) {
        return trans_pdf(console, {}, file, "baidu", "appid", "secret", 0, "watermark", 0, start, end, 9);
    }
};

TEST_F(JobTest, TranslatesAWholePaperIntoBothDocuments) {
    const auto input = dir.copy_fixture("submission-363.pdf", "paper.pdf");
    EXPECT_EQ(run(input.string()), std::nullopt);

    const fs::path translated = dir / "translated_paper.pdf";
    const fs::path merged = dir / "merged_translated_paper.pdf";
    ASSERT_TRUE(fs::exists(translated)) << console.output();
    ASSERT_TRUE(fs::exists(merged));
    EXPECT_FALSE(fs::exists(dir / "backup_paper.pdf"));
    EXPECT_EQ(page_count(translated), 1);
    EXPECT_EQ(page_count(merged), 1);
    EXPECT_EQ(testing_support::qpdf_check(translated), 0);
    EXPECT_EQ(testing_support::qpdf_check(merged), 0);
    EXPECT_NE(testing_support::page_text(translated, 0).find("这是一段翻译后的中文文本"), std::string::npos)
        << testing_support::page_text(translated, 0);
    EXPECT_GT(baidu.request_count(), 0u);

    // The messages in their order; progress lines stand between them.
    const std::string& out = console.output();
    const std::vector<std::string> expected = {
        "\r程序开始利用临时的备份文件进行文献翻译\n",
        "生成的翻译文件名称为:" + translated.string() + "\n",
        "\r生成的合成文件名称为:" + merged.string() + "\n",
        "\r总的翻译时间为: ",
    };
    size_t at = 0;
    for (const auto& m : expected) {
        const size_t found = out.find(m, at);
        ASSERT_NE(found, std::string::npos) << m << "\n" << out;
        at = found + m.size();
    }
    EXPECT_EQ(out.find("异常"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with(" 秒。\n")) << out;
    EXPECT_EQ(time.sleeps.back(), 1.0);  // the pause after saving

    ASSERT_EQ(download.request_count(), 1u);
    EXPECT_EQ(download.requests()[0].header("User-Agent"),
              "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:23.0) Gecko/20100101 Firefox/23.0");
}

TEST_F(JobTest, PagesMadeToExhaustTheAnalysisAreTranslatedAndTheJobEnds) {
    // A page a million points square, and a page tree claiming 2^31 - 1 pages over one.
    for (const std::string name : {"mediabox-1e6.pdf", "page-count-intmax.pdf"}) {
        SCOPED_TRACE(name);
        fs::copy_file(testing_support::hostile(name), dir / name);
        fs::permissions(dir / name, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(run((dir / name).string()), std::nullopt) << console.output();
        const fs::path translated = dir / ("translated_" + name);
        EXPECT_EQ(page_count(translated), 1);
        EXPECT_EQ(page_count(dir / ("merged_translated_" + name)), 1);
        EXPECT_FALSE(fs::exists(dir / ("backup_" + name)));
        EXPECT_NE(testing_support::page_text(translated, 0).find("这是一段翻译后的中文文本"), std::string::npos);
    }
}

TEST_F(JobTest, ARangeNamesTheDocumentsByItsPages) {
    struct Case {
        std::string input;
        long long start, end;
        std::string base;
        int pages;
    };
    const std::vector<Case> cases = {
        {"paper.pdf", 2, 5, "paper_2_5.pdf", 4},
        {"paper.pdf", 0, 3, "paper_0_3.pdf", 15},  // an invalid range copies everything
        {"Upper.PDF", 2, 2, "Upper_2_2.pdf", 1},
        {"Upper2.PDF", 0, 0, "Upper2.PDF", 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        const auto input = dir.copy_fixture("arxiv-0807.3577.pdf", c.input);
        run(input.string(), c.start, c.end);
        EXPECT_EQ(page_count(dir / ("translated_" + c.base)), c.pages) << console.output();
        EXPECT_EQ(page_count(dir / ("merged_translated_" + c.base)), c.pages);
        EXPECT_FALSE(fs::exists(dir / ("backup_" + c.input)));
    }
    for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_NE(e.path().extension(), ".part");
}

TEST_F(JobTest, LeftoversOfEarlierRunsAreNeverTouched) {
    const auto input = dir.copy_fixture("jo.pdf", "paper.pdf");
    testing_support::write_file(dir / "backup_paper.pdf", "old backup");
    testing_support::write_file(dir / "translated_paper.pdf", "old translation");
    time.seconds = 1700000123.7;
    time.randoms = {4242, 777};
    run(input.string());
    EXPECT_EQ(testing_support::read_file(dir / "backup_paper.pdf"), "old backup");
    EXPECT_EQ(testing_support::read_file(dir / "translated_paper.pdf"), "old translation");
    EXPECT_FALSE(fs::exists(dir / "merged_translated_paper.pdf"));
    // backup_ + a generated name for the working copy (removed at the end), the outputs under another.
    EXPECT_FALSE(fs::exists(dir / "backup_17000001234242.pdf"));
    EXPECT_TRUE(fs::exists(dir / "1700000123777.pdf")) << console.output();
    EXPECT_TRUE(fs::exists(dir / "merged_1700000123777.pdf"));
}

TEST_F(JobTest, InputsThatAreNoUsablePdfEndWithFalse) {
    EXPECT_EQ(run(""), "false");
    EXPECT_EQ(console.output(), "输入的文件不存在。\n");

    console.clear_output();
    EXPECT_EQ(run((dir / "missing.pdf").string()), "false");
    EXPECT_EQ(console.output(), "输入的文件不存在。\n");

    for (const std::string name : {"text.pdf", "encrypted.pdf"}) {
        SCOPED_TRACE(name);
        console.clear_output();
        if (name == "text.pdf") {
            testing_support::write_file(dir / name, "just some text\n");
        } else {
            dir.copy_fixture("encrypted-aes-256.pdf", name);
        }
        EXPECT_EQ(run((dir / name).string()), "false");
        const std::string& out = console.output();
        EXPECT_NE(out.find("无法生成备份文件，翻译失败"), std::string::npos) << out;
        EXPECT_NE(out.find("\r程序开始利用临时的备份文件进行文献翻译\n输入文件有误，不是pdf文件或不存在该文件。\n"),
                  std::string::npos)
            << out;
        EXPECT_FALSE(fs::exists(dir / ("backup_" + name)));
    }
    EXPECT_EQ(download.request_count(), 0u);
}

TEST_F(JobTest, ARangeBeyondTheDocumentGivesNoPagesAndNoDocuments) {
    const auto input = dir.copy_fixture("jo.pdf", "paper.pdf");
    run(input.string(), 50, 60);
    const std::string& out = console.output();
    EXPECT_NE(out.find("生成文件出现异常\n\r生成的合成文件名称为:" + (dir / "merged_translated_paper_50_60.pdf").string()),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\r总的翻译时间为: "), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "translated_paper_50_60.pdf"));
    EXPECT_EQ(download.request_count(), 1u);
}

TEST_F(JobTest, WithoutTheDictionaryTheJobFailsAndKeepsItsWorkingCopy) {
    platform::Settings s = platform::settings();
    s.enchant_dict = "zz_ZZ";
    platform::ScopedSettings no_dictionary(s);
    const auto input = dir.copy_fixture("jo.pdf", "paper.pdf");
    EXPECT_EQ(run(input.string()), std::nullopt);
    EXPECT_NE(console.output().find("\r程序开始利用临时的备份文件进行文献翻译\n翻译的全过程出现异常\n"), std::string::npos)
        << console.output();
    EXPECT_TRUE(fs::exists(dir / "backup_paper.pdf"));
    EXPECT_EQ(download.request_count(), 0u);
}

TEST_F(JobTest, CtrlCDuringTheLayoutAnalysisEndsTheJob) {
    const auto input = dir.copy_fixture("jo.pdf", "paper.pdf");
    console.trigger = "文献翻译\n";  // just before the analysis starts
    EXPECT_EQ(run(input.string()), std::nullopt);
    EXPECT_NE(console.output().find("文献翻译\n翻译的全过程出现异常\n"), std::string::npos) << console.output();
    EXPECT_FALSE(platform::interrupt_pending());
    EXPECT_EQ(download.request_count(), 0u);
}

TEST_F(JobTest, CtrlCWhileSavingReportsTheOutputsAndGoesOn) {
    const auto input = dir.copy_fixture("jo.pdf", "paper.pdf");
    time.on_sleep = [](double s) {
        if (s == 1.0) throw platform::Interrupted();
    };
    run(input.string());
    const std::string& out = console.output();
    EXPECT_NE(out.find("生成文件出现异常\n\r生成的合成文件名称为:"), std::string::npos) << out;
    EXPECT_NE(out.find("\r总的翻译时间为: "), std::string::npos);
#ifdef _WIN32
    // The interrupted save leaves the working copy open until the job returns, and Windows deletes
    // no open file: the copy stays, and the job says so.
    EXPECT_TRUE(fs::exists(dir / "backup_paper.pdf"));
    EXPECT_NE(out.find("\n删除临时文件失败\n\r总的翻译时间为: "), std::string::npos) << out;
#else
    EXPECT_FALSE(fs::exists(dir / "backup_paper.pdf"));
#endif
    EXPECT_EQ(download.request_count(), 1u);
}

TEST_F(JobTest, AnUnreachableDownloadSiteIsNotReportedAsAFailure) {
    platform::Settings s = platform::settings();
    s.download_site = "http://127.0.0.1:1/";
    platform::ScopedSettings unreachable(s);
    const auto input = dir.copy_fixture("jo.pdf", "paper.pdf");
    run(input.string());
    EXPECT_EQ(console.output().find("翻译的全过程出现异常"), std::string::npos) << console.output();
    EXPECT_TRUE(fs::exists(dir / "translated_paper.pdf"));
    EXPECT_TRUE(fs::exists(dir / "merged_translated_paper.pdf"));
}

}  // namespace
