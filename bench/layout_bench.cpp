// Speed of the layout analysis and of the whole page block analysis, per page, on two papers.
// bench/layout_vs_pdfminer.py runs this next to pdfminer.six and prints the ratio.
#include "layout/layout.h"
#include "need/tranpdf/page_blocks.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string paper(const char* name) { return std::string(VELMO_FIXTURES_DIR) + "/" + name; }

// Layout analysis of the whole document (opening it included), per page.
void layout_analysis(benchmark::State& state, const char* name) {
    const std::string path = paper(name);
    int pages = pdf::Document::open(path).page_count();
    for (auto _ : state) benchmark::DoNotOptimize(layout::analyse(path));
    state.counters["pages"] = pages;
    state.counters["per_page"] = benchmark::Counter(
        static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Layout analysis plus drawings, text blocks and page blocks of every page, per page.
void page_block_analysis(benchmark::State& state, const char* name) {
    const std::string path = paper(name);
    need::tranpdf::spell();  // the word list is loaded once per process, not per job
    int pages = pdf::Document::open(path).page_count();
    for (auto _ : state) {
        auto doc = pdf::Document::open(path);
        auto layouts = layout::analyse(doc);
        for (int i = 0; i < pages; ++i)
            benchmark::DoNotOptimize(need::tranpdf::analyse_page(doc.load_page(i), layouts[i]));
    }
    state.counters["pages"] = pages;
    state.counters["per_page"] = benchmark::Counter(
        static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(layout_analysis, arxiv, "arxiv-0807.3577.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(layout_analysis, tracemonkey, "tracemonkey-pldi-09.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page_block_analysis, arxiv, "arxiv-0807.3577.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page_block_analysis, tracemonkey, "tracemonkey-pldi-09.pdf")->Unit(benchmark::kMillisecond);

}  // namespace
