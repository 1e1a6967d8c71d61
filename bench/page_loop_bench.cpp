// Per-page time of the page loop on a real paper with an engine that answers at once, and the
// two parts of it: page analysis, and blanking and typesetting (in gathered redaction passes).
#include "layout/layout.h"
#include "need/tranpdf/block_passes.h"
#include "need/tranpdf/page_blocks.h"
#include "need/tranpdf/page_loop.h"
#include "need/tranpdf/words.h"
#include "pdf/textbox.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

using namespace need::tranpdf;

const std::string kPaper = std::string(VELMO_FIXTURES_DIR) + "/tracemonkey-pldi-09.pdf";
const char* kFont = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// Chinese of about a quarter of the English text's length, as a translation would be.
std::string chinese_for(const std::string& english) {
    std::string out;
    for (size_t k = 0; k < std::max<size_t>(2, english.size() / 4); ++k) out += k % 2 ? "译" : "翻";
    return out;
}

fz_rect rect_of(const PageBlock& b) { return {(float)b.box.x0, (float)b.box.y0, (float)b.box.x1, (float)b.box.y1}; }

void BM_WholeLoop(benchmark::State& state) {
    count_word1("warm up the word list");
    for (auto _ : state) {
        auto doc = pdf::Document::open(kPaper);
        const auto layouts = layout::analyse(doc);
        Corpus corpus;
        std::string translations = "bing";
        PageLoopOptions options;
        options.font_size = 9;
        options.watermark = "本文由 velmo 翻译";
        options.font_file = kFont;
        platform::MemoryConsole console;
        translate_pages(
            doc, [&](const pdf::Page& p, int n) { return analyse_page(p, layouts.at(static_cast<size_t>(n))); }, corpus, translations, options,
            [](const std::string& t, const std::string&, const std::string&, const std::string&, double) {
                return std::optional<std::string>(chinese_for(t));
            },
            console);
    }
}
// Times are for all 14 pages of the paper.
BENCHMARK(BM_WholeLoop)->Unit(benchmark::kMillisecond);

// One part of the loop over all pages; the other part runs too but untimed.
enum Part { analysis, setting };

void BM_Part(benchmark::State& state) {
    Part part = static_cast<Part>(state.range(0));
    count_word1("warm up the word list");
    int blocks = 0;
    int passes = 0;
    for (auto _ : state) {
        blocks = 0;
        passes = 0;
        state.PauseTiming();
        auto doc = pdf::Document::open(kPaper);
        pdf::Typesetter setter(doc, kFont);
        BlockPasses pending(setter);
        if (part == analysis) state.ResumeTiming();
        const auto layouts = layout::analyse(doc);
        if (part != analysis) state.ResumeTiming();
        for (int n = 0; n < doc.page_count(); ++n) {
            state.PauseTiming();
            auto page = doc.load_page(n);
            if (part == analysis) state.ResumeTiming();
            PageAnalysis a = analyse_page(page, layouts.at(static_cast<size_t>(n)));
            if (part == analysis) state.PauseTiming();
            if (part == setting) state.ResumeTiming();
            pending.begin(page);
            for (const auto& b : a.page_blocks) {
                if (b.words <= 3) continue;
                ++blocks;
                pending.add(rect_of(b), chinese_for(b.text), 9, pdf::Align::left);
            }
            pending.flush();
            passes += pending.passes();
            if (part == setting) state.PauseTiming();
            state.ResumeTiming();
        }
    }
    state.counters["blocks"] = blocks;
    state.counters["passes"] = passes;
}
BENCHMARK(BM_Part)->Arg(analysis)->Arg(setting)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
