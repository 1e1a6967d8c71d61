// Working copy and bilingual document of real papers: pages per second; the word list and the
// dictionary check, the fixed costs of a job.
#include "need/tranpdf/bilingual.h"
#include "need/tranpdf/dictionary.h"
#include "need/tranpdf/words.h"
#include "need/tranpdf/working_copy.h"
#include "pdf/document.h"
#include "platform/console.h"
#include "platform/settings.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Scratch {
    Scratch() : path(fs::temp_directory_path() / ("velmo-bench-" + std::to_string(std::random_device{}()))) {
        fs::create_directory(path);
    }
    ~Scratch() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    fs::path path;
};

const char* const kPapers[] = {"tracemonkey-pldi-09.pdf", "arxiv-0807.3577.pdf"};

std::string paper(const benchmark::State& state) {
    return (fs::path(VELMO_FIXTURES_DIR) / kPapers[state.range(0)]).string();
}

void per_page(benchmark::State& state, int pages) {
    state.SetLabel(kPapers[state.range(0)]);
    // items_per_second is pages per second: 1000 / items_per_second is ms per page.
    state.SetItemsProcessed(state.iterations() * pages);
}

void BM_CopyPdf(benchmark::State& state) {
    Scratch dir;
    platform::MemoryConsole console;
    for (auto _ : state) need::tranpdf::copy_pdf(console, paper(state), dir / "wc.pdf", 30);
    per_page(state, pdf::Document::open(dir / "wc.pdf").page_count());
}

void BM_MergePages(benchmark::State& state) {
    Scratch dir;
    platform::MemoryConsole console;
    need::tranpdf::copy_pdf(console, paper(state), dir / "wc.pdf", 30);
    const auto doc = pdf::Document::open(dir / "wc.pdf");
    doc.save(dir / "zh.pdf");
    for (auto _ : state) need::tranpdf::merge_pages(console, dir / "wc.pdf", dir / "zh.pdf", dir / "both.pdf");
    per_page(state, doc.page_count());
}

}  // namespace

// The word list as the first job of a process loads it, and the dictionary check of every job.
void BM_WordList(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(need::tranpdf::Spell::load(platform::settings().word_list));
}
void BM_Dictionary(benchmark::State& state) {
    for (auto _ : state) need::tranpdf::open_dictionary(platform::settings().enchant_dict);
}
BENCHMARK(BM_WordList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dictionary)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_CopyPdf)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergePages)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
