#include "need/tranpdf/page_loop.h"
#include "platform/interrupt.h"
#include "support/files.h"
#include "support/page_text.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

using namespace need::tranpdf;
using testing_support::PageChar;
using testing_support::TempDir;
using testing_support::TextSpot;
using testing_support::is_han;
using testing_support::is_latin_letter;
using testing_support::page_chars;
using testing_support::text_in;

const char* const kDroid = testing_support::kChineseFont;
const std::string kEnd = "\r\n";

std::u32string han(size_t n) {
    static const std::u32string pool = U"翻译文本排版测试中文字符页面块";
    std::u32string out;
    for (size_t k = 0; k < n; ++k) out += pool[k % pool.size()];
    return out;
}

std::string utf8(const std::u32string& s) { return text::to_utf8(s); }

PageBlock block(double x0, double y0, double x1, double y1, std::string text, int words) {
    return {{x0, y0, x1, y1}, std::move(text), words};
}

fz_rect rect_of(const PageBlock& b) {
    return {(float)b.box.x0, (float)b.box.y0, (float)b.box.x1, (float)b.box.y1};
}

struct Call {
    std::string text, translation, api_key, secret;
    double seconds;
};

// A working copy with English lines in it, a scripted analysis, and an engine that records
// what it is asked.
struct Job {
    TempDir dir;
    std::filesystem::path file = dir / "backup_paper.pdf";
    std::vector<PageAnalysis> analyses;  // per page
    std::vector<int> analysed;           // page_num of every analysis call
    std::map<int, bool> analysis_fails;
    std::vector<Call> calls;
    std::function<std::optional<std::string>(const std::string&)> reply = [](const std::string&) {
        return std::optional<std::string>(utf8(han(6)));
    };
    Corpus corpus;
    std::string translations = "bing";
    PageLoopOptions options;
    platform::MemoryConsole console;

    // Pages of w x h, each holding its blocks' text as English lines at the blocks' tops.
    explicit Job(std::vector<std::vector<PageBlock>> pages, double w = 595, double h = 842) {
        std::filesystem::copy_file(kDroid, dir / "font.ttf");
        options.font_file = (dir / "font.ttf").string();
        options.font_size = 9;
        options.watermark = "本文由 velmo 翻译";
        std::vector<std::vector<TextSpot>> spots;
        for (auto& blocks : pages) {
            auto& page = spots.emplace_back();
            for (auto& b : blocks) page.push_back({b.box.x0 + 1, b.box.y0 + 9, b.text.substr(0, b.text.find('\n')), 9});
            analyses.push_back({{}, std::move(blocks)});
        }
        testing_support::write_text_pdf(file, spots, w, h);
    }

    void run() {
        auto doc = pdf::Document::open(file.string());
        PageAnalyser analyse = [&](const pdf::Page&, int page_num) {
            analysed.push_back(page_num);
            if (analysis_fails[page_num]) throw std::runtime_error("analysis failed");
            return analyses.at(page_num);
        };
        Engine engine = [&](const std::string& text, const std::string& translation, const std::string& key,
                            const std::string& secret, double seconds) {
            calls.push_back({text, translation, key, secret, seconds});
            return reply(text);
        };
        translate_pages(doc, analyse, corpus, translations, options, engine, console);
        doc.save((dir / "out.pdf").string());
    }

    std::vector<PageChar> chars(int page) const { return page_chars(dir / "out.pdf", page); }
};

std::u32string hans(const std::u32string& s) {
    std::u32string out;
    for (char32_t c : s)
        if (is_han(c)) out += c;
    return out;
}

bool has_latin(const std::u32string& s) {
    for (char32_t c : s)
        if (is_latin_letter(c)) return true;
    return false;
}

std::string progress(const std::string& label, std::initializer_list<const char*> percents) {
    std::string out;
    for (const char* p : percents) out += "\r正在翻译第" + label + "页:" + p + "%";
    return out;
}

std::vector<PageBlock> untranslated_blocks(int n) {
    std::vector<PageBlock> out;
    for (int k = 0; k < n; ++k) out.push_back(block(50, 50 + 40 * k, 300, 80 + 40 * k, "Short", 0));
    return out;
}

TEST(PageLoop, ProgressLinesAndPageLabels) {
    struct Case {
        int start_page;
        int blocks;
        std::string expected;
    };
    std::vector<Case> cases = {
        {0, 8,
         progress("1", {"12", "25", "38", "50", "62", "75", "88", "100"}) + kEnd +
             progress("2", {"12", "25", "38", "50", "62", "75", "88", "100"}) + kEnd},
        {0, 3, progress("1", {"33", "67", "100"}) + kEnd + progress("2", {"33", "67", "100"}) + kEnd},
        {5, 3, progress("5", {"33", "67", "100"}) + kEnd + progress("6", {"33", "67", "100"}) + kEnd},
        {0, 0, kEnd + kEnd},
    };
    for (const auto& c : cases) {
        Job job({untranslated_blocks(c.blocks), untranslated_blocks(c.blocks)});
        job.options.start_page = c.start_page;
        job.run();
        EXPECT_EQ(job.console.output(), c.expected) << c.blocks << " blocks from " << c.start_page;
        EXPECT_GE(job.console.flushes(), 2 * c.blocks);
        EXPECT_TRUE(job.calls.empty());
    }
}

TEST(PageLoop, TranslatesBlocksWithMoreThanThreeWordsThatNoRuleCrosses) {
    std::vector<PageBlock> blocks = {
        block(50, 100, 300, 130, "Three words here", 3),
        block(50, 150, 300, 180, "Four words are here", 4),
        block(320, 150, 550, 180, "Four words but ruled", 4),
    };
    Job job({blocks});
    job.analyses[0].ver_lines = {{400, 160, 30}};  // begins inside the third block
    job.run();
    ASSERT_EQ(job.calls.size(), 1u);
    EXPECT_EQ(job.calls[0].text, "Four words are here");
    auto chars = job.chars(0);
    EXPECT_EQ(text_in(chars, rect_of(blocks[0])), U"Three words here");
    EXPECT_EQ(hans(text_in(chars, rect_of(blocks[1]))), han(6));
    EXPECT_FALSE(has_latin(text_in(chars, rect_of(blocks[1]))));
    EXPECT_EQ(text_in(chars, rect_of(blocks[2])), U"Four words but ruled");
}

TEST(PageLoop, SendsJoinedLinesWithUnencodableCharactersReplaced) {
    std::vector<PageBlock> blocks = {
        block(50, 100, 300, 130, "an exam-\nple of self- made words,\nA - B", 6),
        block(50, 150, 300, 180, "lone \xED\xA0\x80 surrogate and bad \xFF byte", 6),
    };
    Job job({blocks});
    job.options.key_id = "kid";
    job.options.secret_id = "sec";
    job.options.sleep_seconds = 0.5;
    job.run();
    ASSERT_EQ(job.calls.size(), 2u);
    EXPECT_EQ(job.calls[0].text, "an example of selfmade words, A B");
    EXPECT_EQ(job.calls[1].text, "lone ? surrogate and bad ? byte");
    EXPECT_EQ(job.calls[0].translation, "bing");
    EXPECT_EQ(job.calls[0].api_key, "kid");
    EXPECT_EQ(job.calls[0].secret, "sec");
    EXPECT_EQ(job.calls[0].seconds, 0.5);
}

// Centre of the Chinese characters in rect, and their size.
struct Placed {
    double centre_x = 0;
    double left = 0;
    float size = 0;
};

Placed placed(const std::vector<PageChar>& chars, const fz_rect& rect) {
    Placed p;
    double x0 = 1e9, x1 = -1e9;
    for (const auto& c : chars) {
        fz_point centre{(c.box.x0 + c.box.x1) / 2, (c.box.y0 + c.box.y1) / 2};
        if (!is_han(c.c) || !fz_is_point_inside_rect(centre, rect)) continue;
        x0 = std::min<double>(x0, c.box.x0);
        x1 = std::max<double>(x1, c.box.x1);
        p.size = c.size;
    }
    p.centre_x = (x0 + x1) / 2;
    p.left = x0;
    return p;
}

TEST(PageLoop, TitleStylingByPosition) {
    for (int font_size : {9, 20}) {
        std::vector<PageBlock> first, second;
        for (int k = 0; k < 6; ++k) {
            first.push_back(block(50, 60 + 60 * k, 550, 110 + 60 * k, "Some words to translate here", 5));
            second.push_back(block(50, 60 + 60 * k, 550, 110 + 60 * k, "Some words to translate here", 5));
        }
        first[0].words = 0;  // position 0 untranslated: position 1 stays a title
        Job job({first, second});
        job.options.font_size = font_size;
        job.run();
        auto p0 = job.chars(0);
        auto p1 = job.chars(1);
        EXPECT_EQ(text_in(p0, rect_of(first[0])), U"Some words to translate here");
        for (int k = 1; k < 6; ++k) {
            Placed got = placed(p0, rect_of(first[k]));
            float want = k <= 1 ? 15.f : (float)font_size;
            EXPECT_FLOAT_EQ(got.size, want) << "first page, position " << k;
            if (k <= 3) {
                EXPECT_NEAR(got.centre_x, 300, 0.5) << "first page, position " << k << " centred";
            } else {
                EXPECT_NEAR(got.left, 50, 0.5) << "first page, position " << k << " left";
            }
        }
        for (int k = 0; k < 6; ++k) {
            Placed got = placed(p1, rect_of(second[k]));
            EXPECT_FLOAT_EQ(got.size, (float)font_size) << "second page, position " << k;
            EXPECT_NEAR(got.left, 50, 0.5) << "second page, position " << k;
        }
    }
}

TEST(PageLoop, ShrinksTheFontUntilTheTextFits) {
    // 40 characters in a box 100 wide: 3 lines at 6 points need about 20 points, at 7 points
    // about 23, 4 lines at 8 points about 36.
    struct Case {
        int font_size;
        double height;
        size_t chars;
        float size;  // 0: nothing written
    };
    std::vector<Case> cases = {{9, 22, 40, 6}, {9, 24, 40, 7}, {9, 60, 40, 9}, {6, 24, 40, 6}, {1, 24, 4000, 0}, {9, 24, 4000, 0}};
    for (const auto& c : cases) {
        std::vector<PageBlock> blocks = {block(100, 100, 100, 100, "", 0),
                                         block(100, 200, 200, 200 + c.height, "Words to be translated", 4)};
        Job job({untranslated_blocks(1), blocks});
        job.options.font_size = c.font_size;
        job.reply = [&](const std::string&) {
            return std::optional<std::string>(utf8(han(c.chars)));
        };
        job.run();
        auto chars = job.chars(1);
        auto inside = text_in(chars, rect_of(blocks[1]));
        EXPECT_FALSE(has_latin(inside)) << c.font_size << "/" << c.height;
        if (c.size == 0) {
            EXPECT_TRUE(hans(inside).empty());
        } else {
            EXPECT_EQ(hans(inside), han(c.chars));
            EXPECT_FLOAT_EQ(placed(chars, rect_of(blocks[1])).size, c.size) << c.font_size << "/" << c.height;
        }
        EXPECT_EQ(job.console.output().find("该页"), std::string::npos) << "no message when nothing fits";
    }
}

TEST(PageLoop, EngineFailureTextIsTypesetLikeATranslation) {
    const std::string failure = "bing翻译器发生异常,建议更换翻译器：请查看使用说明《change指令如何更换翻译器》。";
    std::vector<PageBlock> blocks = {block(50, 100, 550, 160, "A block with enough words", 5)};
    Job job({blocks});
    job.reply = [&](const std::string&) { return std::optional<std::string>(failure); };
    job.run();
    std::string got = utf8(text_in(job.chars(0), rect_of(blocks[0])));
    EXPECT_EQ(got, failure);
}

TEST(PageLoop, AFailedPageIsReportedAndTheNextPageGoesOn) {
    struct Case {
        const char* name;
        std::optional<std::string> reply;
        std::string engine;
    };
    std::vector<Case> cases = {
        {"no value", std::nullopt, "bing"},
        {"empty translation", std::string(), "bing"},
        {"translation not UTF-8", std::string("\xff\xfe"), "bing"},
        {"unknown engine", std::nullopt, "Bing"},
    };
    for (const auto& c : cases) {
        auto page = [] {
            return std::vector<PageBlock>{block(50, 100, 550, 130, "First block with many words", 5),
                                          block(50, 150, 550, 180, "Second block with many words", 5)};
        };
        Job job({page(), page(), page()});
        job.translations = c.engine;
        job.reply = [&](const std::string& text) {
            bool second_page = job.calls.size() == 3;  // page 2, first block
            return second_page ? c.reply : std::optional<std::string>(utf8(han(6)) + text.substr(0, 0));
        };
        job.run();
        std::string out = job.console.output();
        std::string expected = progress("1", {"50", "100"}) + kEnd + progress("2", {"50"}) + kPageFailureMessage +
                               "\n" + progress("3", {"50", "100"}) + kEnd;
        EXPECT_EQ(out, expected) << c.name;
        auto p2 = job.chars(1);
        auto p3 = job.chars(2);
        auto failed_block = text_in(p2, rect_of(job.analyses[1].page_blocks[0]));
        EXPECT_TRUE(failed_block.empty()) << c.name << ": blanked before the insertion failed";
        EXPECT_EQ(text_in(p2, rect_of(job.analyses[1].page_blocks[1])), U"Second block with many words");
        EXPECT_TRUE(hans(text_in(p2, {0, 822, 595, 842})).empty()) << c.name << ": no watermark on the failed page";
        EXPECT_FALSE(hans(text_in(p3, {0, 822, 595, 842})).empty()) << c.name;
        EXPECT_EQ(hans(text_in(p3, rect_of(job.analyses[2].page_blocks[1]))), han(6)) << c.name;
        EXPECT_EQ(job.analysed, (std::vector<int>{0, 1, 2}));
    }
}

TEST(PageLoop, ABlockWithoutAreaFailsItsPageAfterTheBlocksBeforeIt) {
    // The blocks are set together after their requests: the failure must still come where it
    // came one block at a time, after the first block is set and before the third is asked for.
    Job job({{block(50, 100, 550, 130, "First block with many words", 5),
              block(50, 150, 50, 180, "Second block without width", 5),
              block(50, 200, 550, 230, "Third block with many words", 5)}});
    job.run();
    EXPECT_EQ(job.calls.size(), 2u);
    EXPECT_EQ(job.console.output(), progress("1", {"33", "67"}) + kPageFailureMessage + "\n");
    auto p1 = job.chars(0);
    EXPECT_EQ(hans(text_in(p1, rect_of(job.analyses[0].page_blocks[0]))), han(6));
    EXPECT_EQ(text_in(p1, rect_of(job.analyses[0].page_blocks[2])), U"Third block with many words");
}

TEST(PageLoop, AFailedAnalysisFailsOnlyItsPage) {
    Job job({untranslated_blocks(1), untranslated_blocks(1), untranslated_blocks(1)});
    job.analysis_fails[0] = true;
    job.run();
    EXPECT_EQ(job.console.output(),
              std::string(kPageFailureMessage) + "\n" + progress("2", {"100"}) + kEnd + progress("3", {"100"}) + kEnd);
    EXPECT_EQ(job.analysed, (std::vector<int>{0, 1, 2}));
    // The second page, the first to succeed, still gets the watermark: it is not the first page.
    EXPECT_FALSE(hans(text_in(job.chars(1), {0, 822, 595, 842})).empty());
}

TEST(PageLoop, WatermarkOnEveryPageButTheFirst) {
    for (double w : {595.0, 700.0}) {
        Job job({untranslated_blocks(1), {}, untranslated_blocks(2)}, w, 842);
        job.run();
        fz_rect band{0, 822, (float)w, 842};
        EXPECT_TRUE(hans(text_in(job.chars(0), band)).empty());
        for (int page : {1, 2}) {
            auto chars = job.chars(page);
            EXPECT_EQ(utf8(text_in(chars, band)), job.options.watermark) << "page " << page << " width " << w;
            for (const auto& c : chars) {
                if (c.box.y0 >= 822) {
                    EXPECT_FLOAT_EQ(c.size, 9);
                }
            }
            double x0 = 1e9, x1 = -1e9;
            for (const auto& g : testing_support::drawn_glyphs(job.dir / "out.pdf", page)) {
                if (g.ink.y1 < 822 || !(g.ink.x1 > g.ink.x0)) continue;
                EXPECT_GE(g.ink.y0, 822 - 0.01);
                EXPECT_LE(g.ink.y1, 842.01);
                x0 = std::min<double>(x0, g.ink.x0);
                x1 = std::max<double>(x1, g.ink.x1);
            }
            EXPECT_NEAR((x0 + x1) / 2, w / 2, 0.5) << "centred across the full width";
        }
    }
}

TEST(PageLoop, MissingFontFailsEveryPageThatWritesText) {
    // The first page has nothing to translate and no watermark, so it alone gets through.
    Job job({untranslated_blocks(1), {block(50, 100, 550, 130, "First block with many words", 5)},
             untranslated_blocks(1)});
    job.options.font_file = (job.dir / "missing.ttf").string();
    job.run();
    EXPECT_EQ(job.console.output(), progress("1", {"100"}) + kEnd + progress("2", {"100"}) + kPageFailureMessage +
                                        "\n" + progress("3", {"100"}) + kPageFailureMessage + "\n");
}

TEST(PageLoop, AnUnreadableFontFailsLikeAMissingOne) {
    Job job(std::vector<std::vector<PageBlock>>(2));
    testing_support::write_file(job.dir / "font.ttf", "not a font");
    job.run();
    EXPECT_EQ(job.console.output(), kEnd + kPageFailureMessage + "\n");
}

TEST(PageLoop, CorpusSwitchesTheEngineToAlibabaButNotQq) {
    struct Case {
        std::string engine;
        bool corpus;
        std::string used;
    };
    std::vector<Case> cases = {{"bing", true, "alibaba"},   {"google", true, "alibaba"}, {"baidu", true, "alibaba"},
                               {"deepl", true, "alibaba"},  {"qq", true, "qq"},          {"bing", false, "bing"},
                               {"alibaba", false, "alibaba"}};
    for (const auto& c : cases) {
        Job job({{block(50, 100, 550, 130, "Words of a neural network", 5)},
                 {block(50, 100, 550, 130, "More neural words here", 4)}});
        if (c.corpus) job.corpus = {{"neural", "神经"}};
        job.translations = c.engine;
        job.run();
        ASSERT_EQ(job.calls.size(), 2u);
        EXPECT_EQ(job.calls[0].translation, c.used) << c.engine;
        EXPECT_EQ(job.calls[1].translation, c.used) << c.engine;
        EXPECT_EQ(job.translations, c.used) << c.engine;
        if (c.corpus) {
            EXPECT_EQ(job.calls[0].text, "Words of a 神经 network");
        }
    }
}

TEST(PageLoop, EngineStaysWhenNoBlockPassesTheFilter) {
    Job job({untranslated_blocks(2)});
    job.corpus = {{"neural", "神经"}};
    job.run();
    EXPECT_EQ(job.translations, "bing");
}

TEST(PageLoop, InvalidCorpusTemplateFailsThePageBeforeAnythingChanges) {
    Job job({{block(50, 100, 550, 130, "First block with many words", 5)}, untranslated_blocks(1)});
    job.corpus = {{"zzz", "bad \\1 template"}};
    job.run();
    EXPECT_TRUE(job.calls.empty());
    EXPECT_EQ(job.console.output(),
              progress("1", {"100"}) + kPageFailureMessage + "\n" + progress("2", {"100"}) + kEnd);
    EXPECT_EQ(text_in(job.chars(0), rect_of(job.analyses[0].page_blocks[0])), U"First block with many words");
}

TEST(PageLoop, CtrlCDuringAPageEndsOnlyThatPage) {
    auto page = [] {
        return std::vector<PageBlock>{block(50, 100, 550, 130, "First block with many words", 5),
                                      block(50, 150, 550, 180, "Second block with many words", 5)};
    };
    Job job({page(), page()});
    job.reply = [&](const std::string&) {
        if (job.calls.size() == 1) platform::request_interrupt();  // taken by the loop, not the engine
        return std::optional<std::string>(utf8(han(6)));
    };
    job.run();
    EXPECT_FALSE(platform::interrupt_pending());
    EXPECT_EQ(job.console.output(), progress("1", {"50"}) + kPageFailureMessage + "\n" +
                                        progress("2", {"50", "100"}) + kEnd);
    auto p1 = job.chars(0);
    EXPECT_EQ(hans(text_in(p1, rect_of(job.analyses[0].page_blocks[0]))), han(6)) << "kept what was done";
    EXPECT_EQ(text_in(p1, rect_of(job.analyses[0].page_blocks[1])), U"Second block with many words");
    EXPECT_EQ(job.calls.size(), 3u);
}

}  // namespace
