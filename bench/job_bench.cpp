// The whole job on real papers, step by step, with an engine that answers at once: seconds per
// page for each step, and the process's peak memory.
#include "layout/layout.h"
#include "need/tranpdf/bilingual.h"
#include "need/tranpdf/page_blocks.h"
#include "need/tranpdf/page_loop.h"
#include "need/tranpdf/working_copy.h"
#include "need/tranpdf/words.h"
#include "pdf/document.h"
#include "platform/console.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace need::tranpdf;
using Clock = std::chrono::steady_clock;

const char* kFont = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The paper `times` times over in one file of the folder (qpdf's page copying).
std::string repeated(const fs::path& dir, const std::string& paper, int times) {
    const std::string input = std::string(VELMO_FIXTURES_DIR) + "/" + paper;
    if (times == 1) return input;
    const std::string out = (dir / ("x" + std::to_string(times) + "-" + paper)).string();
    std::string cmd = "qpdf --empty --pages";
    for (int k = 0; k < times; ++k) cmd += " '" + input + "'";
    cmd += " -- '" + out + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("qpdf could not repeat " + paper);
    return out;
}

// peak_rss_MiB is the whole process's: run one benchmark alone (--benchmark_filter) to read
// the peak of that job, e.g. the 140-page one.
void BM_Job(benchmark::State& state, const std::string& paper, int times) {
    const fs::path dir = fs::temp_directory_path() / ("velmo-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string input = repeated(dir, paper, times);
    const std::string working = (dir / "backup.pdf").string();
    const std::string translated = (dir / "translated.pdf").string();
    const std::string merged = (dir / "merged.pdf").string();
    (void)spell();  // loaded once per process, at the first job

    const Engine engine = [](const std::string& text, const std::string&, const std::string&, const std::string&,
                             double) -> std::optional<std::string> {
        std::string out;
        for (size_t k = 0; k < std::max<size_t>(2, text.size() / 4); ++k) out += k % 2 ? "译" : "翻";
        return out;
    };
    double copy = 0, analysis = 0, loop = 0, save = 0, merge = 0;
    int pages = 0;
    for (auto _ : state) {
        platform::MemoryConsole console;
        auto t = Clock::now();
        copy_pdf(console, input, working);
        copy += since(t);

        t = Clock::now();
        const auto layouts = layout::analyse(working);
        analysis += since(t);

        t = Clock::now();
        auto doc = pdf::Document::open(working);
        pages = doc.page_count();
        std::string translations = "bing";
        PageLoopOptions options;
        options.font_size = 9;
        options.watermark = "本文由 velmo 翻译";
        options.font_file = kFont;
        translate_pages(
            doc, [&](const pdf::Page& page, int n) { return analyse_page(page, layouts.at(static_cast<size_t>(n))); },
            {}, translations, options, engine, console);
        loop += since(t);

        t = Clock::now();
        doc.save(translated, kTranslatedSave);
        save += since(t);

        t = Clock::now();
        merge_pages(console, working, translated, merged);
        merge += since(t);
    }
    const double runs = static_cast<double>(state.iterations()) * pages;
    state.counters["copy_s_per_page"] = copy / runs;
    state.counters["layout_s_per_page"] = analysis / runs;
    state.counters["pages_s_per_page"] = loop / runs;
    state.counters["save_s_per_page"] = save / runs;
    state.counters["merge_s_per_page"] = merge / runs;
    state.counters["total_s_per_page"] = (copy + analysis + loop + save + merge) / runs;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    fs::remove_all(dir);
}

BENCHMARK_CAPTURE(BM_Job, arxiv, std::string("arxiv-0807.3577.pdf"), 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Job, tracemonkey, std::string("tracemonkey-pldi-09.pdf"), 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// 140 pages: memory must not grow with the page count.
BENCHMARK_CAPTURE(BM_Job, tracemonkey_x10, std::string("tracemonkey-pldi-09.pdf"), 10)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
