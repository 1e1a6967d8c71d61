// Blocks blanked and typeset in gathered redaction passes against the same blocks one at a time:
// every page of real papers must render to the same pixels.
#include "layout/layout.h"
#include "need/tranpdf/block_passes.h"
#include "need/tranpdf/page_blocks.h"
#include "need/tranpdf/page_loop.h"
#include "need/tranpdf/words.h"
#include "pdf/redaction.h"
#include "pdf/textbox.h"
#include "platform/console.h"
#include "support/files.h"
#include "support/pdf_probe.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::render_page;

using namespace need::tranpdf;
using testing_support::TempDir;

const char* const kDroid = testing_support::kChineseFont;
const char* const kWatermark = "本文由 velmo 翻译";

// Chinese of about a quarter of the English text's length, as a translation would be.
std::string chinese_for(const std::string& english) {
    static const std::string pool[] = {"翻", "译", "的", "文", "本", "在", "这", "里", "排", "版"};
    std::string out;
    size_t n = std::max<size_t>(2, english.size() / 4);
    for (size_t k = 0; k < n; ++k) out += pool[k % 10];
    return out + "。";
}

fz_rect rect_of(const Box& b) { return {(float)b.x0, (float)b.y0, (float)b.x1, (float)b.y1}; }


size_t differing_bytes(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t k = 0; k < a.size(); ++k) n += a[k] != b[k];
    return n;
}

// One block blanked and typeset on its own, shrinking the font until the text fits: the way
// the page loop set each block before it gathered them into passes.
void one_at_a_time(const pdf::Page& page, pdf::Typesetter& setter, fz_rect rect, const std::optional<std::string>& text,
                   int fonts, pdf::Align align) {
    pdf::redact_rect(page, rect);
    if (!text) return;
    double r = setter.insert_textbox(page, rect, *text, fonts, 1.2, align);
    while (r < 0 && fonts > 1) r = setter.insert_textbox(page, rect, *text, --fonts, 1.2, align);
}

struct Style {
    int fonts;
    pdf::Align align;
};
Style style_of(int i, size_t num) {
    if (i == 0 && num <= 1) return {15, pdf::Align::center};
    if (i == 0 && num <= 3) return {9, pdf::Align::center};
    return {9, pdf::Align::left};
}

// The page loop over a whole paper, next to the same pages set one block at a time, with an
// engine that gives no translation at its call number `fail_at` (counted from 0; -1: never).
void expect_loop_renders_as_one_block_at_a_time(const std::string& paper, int fail_at = -1) {
    SCOPED_TRACE(paper);
    TempDir dir;
    const auto path = dir.copy_fixture(paper).string();

    auto loop_doc = pdf::Document::open(path);
    const auto layouts = layout::analyse(loop_doc);
    std::string translations = "bing";
    PageLoopOptions options;
    options.font_size = 9;
    options.watermark = kWatermark;
    options.font_file = kDroid;
    platform::MemoryConsole console;
    int calls = 0;
    translate_pages(
        loop_doc, [&](const pdf::Page& p, int n) { return analyse_page(p, layouts.at(static_cast<size_t>(n))); }, {},
        translations, options,
        [&](const std::string& text, const std::string&, const std::string&, const std::string&, double) {
            return calls++ == fail_at ? std::nullopt : std::optional<std::string>(chinese_for(text));
        },
        console);

    auto ref_doc = pdf::Document::open(path);
    pdf::Typesetter setter(ref_doc, kDroid);
    int ref_calls = 0;
    int failures = 0;
    for (int n = 0; n < ref_doc.page_count(); ++n) {
        auto page = ref_doc.load_page(n);
        const PageAnalysis a = analyse_page(page, layouts.at(static_cast<size_t>(n)));
        bool failed = false;
        for (size_t num = 0; num < a.page_blocks.size() && !failed; ++num) {
            const PageBlock& b = a.page_blocks[num];
            if (!(b.words > 3 && panduan(a.ver_lines, b.box) == 1)) continue;
            std::string joined = b.text;
            for (size_t pos = 0; (pos = joined.find('\n', pos)) != std::string::npos;) joined[pos] = ' ';
            for (size_t pos = 0; (pos = joined.find("- ", pos)) != std::string::npos;) joined.erase(pos, 2);
            const Style s = style_of(n, num);
            failed = ref_calls++ == fail_at;
            one_at_a_time(page, setter, rect_of(b.box), failed ? std::nullopt : std::optional(chinese_for(joined)),
                          s.fonts, s.align);
        }
        failures += failed;
        if (failed || n == 0) continue;
        const fz_rect bounds = page.bounds();
        setter.insert_textbox(page, {0, bounds.y1 - 20, bounds.x1, bounds.y1}, kWatermark, 9, 1.2, pdf::Align::center);
    }
    setter.finish();

    EXPECT_EQ(calls, ref_calls);  // the same requests
    size_t messages = 0;
    for (size_t pos = 0; (pos = console.output().find(kPageFailureMessage, pos)) != std::string::npos; ++pos) ++messages;
    EXPECT_EQ(messages, static_cast<size_t>(failures));
    ASSERT_EQ(loop_doc.page_count(), ref_doc.page_count());
    for (int n = 0; n < ref_doc.page_count(); ++n) {
        EXPECT_EQ(differing_bytes(render_page(loop_doc.load_page(n)), render_page(ref_doc.load_page(n))), 0u) << "page " << n + 1;
    }
}

TEST(BlockPasses, PapersRenderAsOneBlockAtATime) {
    for (const char* paper : {"tracemonkey-pldi-09.pdf", "arxiv-0807.3577.pdf", "two-pages.pdf", "submission-363.pdf"})
        expect_loop_renders_as_one_block_at_a_time(paper);
}

TEST(BlockPasses, APageThatFailsIsLeftAsOneBlockAtATimeLeavesIt) {
    // The 41st request falls on the fourth page of the paper: the blocks before it are set, its
    // block is blank, the rest of the page keeps its English and gets no watermark.
    expect_loop_renders_as_one_block_at_a_time("tracemonkey-pldi-09.pdf", 40);
}

// Blocks that overlap, hold one another, touch or lie far apart, over the text, figures and
// tables of real pages: the passes must still give what one block at a time gives.
TEST(BlockPasses, OverlappingBlocksRenderAsOneBlockAtATime) {
    struct Case {
        const char* paper;
        int page;
    };
    for (const Case c : {Case{"tracemonkey-pldi-09.pdf", 0}, Case{"tracemonkey-pldi-09.pdf", 3},
                         Case{"tracemonkey-pldi-09.pdf", 8}, Case{"arxiv-0807.3577.pdf", 4}}) {
        SCOPED_TRACE(std::string(c.paper) + " page " + std::to_string(c.page + 1));
        TempDir dir;
        const auto path = dir.copy_fixture(c.paper).string();
        auto doc = pdf::Document::open(path);
        const auto layouts = layout::analyse(doc);
        const PageAnalysis a = analyse_page(doc.load_page(c.page), layouts.at(static_cast<size_t>(c.page)));

        // Each block, then a copy moved down by half its height (overlapping it and often the
        // next), then its upper half (inside it), a strip touching its right edge and one
        // touching its foot.
        struct Block {
            fz_rect rect;
            std::string text;
        };
        std::vector<Block> blocks;
        for (const PageBlock& b : a.page_blocks) {
            const fz_rect r = rect_of(b.box);
            const float h = r.y1 - r.y0;
            const std::string t = chinese_for(b.text);
            blocks.push_back({r, t});
            blocks.push_back({{r.x0, r.y0 + h / 2, r.x1, r.y1 + h / 2}, chinese_for(t)});
            blocks.push_back({{r.x0, r.y0, r.x1, r.y0 + h / 2}, "上半"});
            blocks.push_back({{r.x1, r.y0, r.x1 + 12, r.y1}, "边"});
            blocks.push_back({{r.x0, r.y1 + h / 2, r.x1, r.y1 + h / 2 + 12}, "脚"});
        }

        auto ref = pdf::Document::open(path);
        auto ref_page = ref.load_page(c.page);
        pdf::Typesetter ref_setter(ref, kDroid);
        auto page = doc.load_page(c.page);
        pdf::Typesetter setter(doc, kDroid);
        BlockPasses passes(setter);
        passes.begin(page);
        for (size_t k = 0; k < blocks.size(); ++k) {
            const Style s = style_of(1, k);
            passes.add(blocks[k].rect, blocks[k].text, s.fonts, s.align);
            one_at_a_time(ref_page, ref_setter, blocks[k].rect, blocks[k].text, s.fonts, s.align);
        }
        passes.flush();
        EXPECT_LT(passes.passes(), static_cast<int>(blocks.size()));
        EXPECT_EQ(differing_bytes(render_page(page), render_page(ref_page)), 0u);
    }
}

}  // namespace
