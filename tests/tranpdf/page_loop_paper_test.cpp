// The page loop on a real paper, checked through MuPDF's text extraction of the saved result.
#include "layout/layout.h"
#include "need/tranpdf/page_blocks.h"
#include "need/tranpdf/page_loop.h"
#include "need/tranpdf/words.h"
#include "support/files.h"
#include "support/pdf_probe.h"
#include "support/page_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using testing_support::render_page;

using namespace need::tranpdf;
using testing_support::PageChar;
using testing_support::TempDir;
using testing_support::is_han;
using testing_support::is_latin_letter;
using testing_support::page_chars;
using testing_support::text_in;

const char* const kDroid = testing_support::kChineseFont;

fz_rect rect_of(const PageBlock& b) {
    return {(float)b.box.x0, (float)b.box.y0, (float)b.box.x1, (float)b.box.y1};
}

// Chinese of about a quarter of the English text's length, as a translation would be, with
// symbols that the Chinese font lacks, as translations keep them.
std::string chinese_for(const std::string& english) {
    static const std::string pool[] = {"翻", "译", "的", "文", "本", "在", "这", "里", "排", "版"};
    std::string out;
    size_t n = std::max<size_t>(2, english.size() / 4);
    for (size_t k = 0; k < n; ++k) out += pool[k % 10];
    return out + "α≤β。";
}

// A character of the stand-in translations.
bool translated(char32_t c) { return is_han(c) || c == U'α' || c == U'≤' || c == U'β' || c == U'。'; }

bool inside(const fz_rect& inner, const fz_rect& outer) {
    return inner.x0 >= outer.x0 - 0.01 && inner.y0 >= outer.y0 - 0.01 && inner.x1 <= outer.x1 + 0.01 &&
           inner.y1 <= outer.y1 + 0.01;
}

TEST(PageLoopOnAPaper, TranslatedBlocksHoldChineseOnlyAndTheRestKeepsItsEnglish) {
    TempDir dir;
    std::filesystem::copy_file(kDroid, dir / "font.ttf");
    auto original = dir.copy_fixture("tracemonkey-pldi-09.pdf");
    auto work = dir / "backup_tracemonkey.pdf";
    // The first three pages make the working copy.
    std::string copy = "qpdf --empty --pages '" + original.string() + "' 1-3 -- '" + work.string() + "'";
    ASSERT_EQ(std::system(copy.c_str()), 0);

    std::vector<PageAnalysis> analyses;
    auto doc = pdf::Document::open(work.string());
    const auto layouts = layout::analyse(doc);
    PageAnalyser analyse = [&](const pdf::Page& page, int n) {
        return analyses.emplace_back(analyse_page(page, layouts.at(static_cast<size_t>(n))));
    };
    Engine engine = [](const std::string& text, const std::string&, const std::string&, const std::string&, double) {
        return std::optional<std::string>(chinese_for(text));
    };
    Corpus corpus;
    std::string translations = "bing";
    PageLoopOptions options;
    options.font_size = 9;
    options.watermark = "本文由 velmo 翻译 velmo.example";
    options.font_file = (dir / "font.ttf").string();
    platform::MemoryConsole console;
    translate_pages(doc, analyse, corpus, translations, options, engine, console);
    auto out = dir / "translated_tracemonkey.pdf";
    doc.save(out.string());

    EXPECT_EQ(console.output().find("该页"), std::string::npos) << "no page failed";
    EXPECT_EQ(std::system(("qpdf --check '" + out.string() + "' >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(analyses.size(), 3u);

    int kept = 0;
    for (int page = 0; page < 3; ++page) {
        auto before = page_chars(work, page);
        auto after = page_chars(out, page);
        fz_rect band = {0, 792 - 20, 612, 792};
        std::vector<fz_rect> translated_blocks;
        for (const auto& b : analyses[page].page_blocks) {
            if (b.words > 3) translated_blocks.push_back(rect_of(b));
        }
        ASSERT_FALSE(translated_blocks.empty());
        for (const auto& r : translated_blocks) {
            auto text = text_in(after, r);
            EXPECT_TRUE(std::none_of(text.begin(), text.end(), is_latin_letter)) << "page " << page;
            EXPECT_TRUE(std::any_of(text.begin(), text.end(), is_han)) << "page " << page;
        }
        // No glyph of the translations reaches out of its block.
        for (const auto& g : testing_support::drawn_glyphs(out, page)) {
            if (!translated(g.c)) continue;
            bool placed = std::any_of(translated_blocks.begin(), translated_blocks.end(), [&](const fz_rect& r) { return inside(g.ink, r); });
            bool mark = page > 0 && inside(g.ink, band);
            EXPECT_TRUE(placed || mark) << "page " << page << " stray glyph at " << g.ink.x0 << "," << g.ink.y0;
        }
        // Untranslated blocks clear of every translated one keep their text.
        for (const auto& b : analyses[page].page_blocks) {
            fz_rect r = rect_of(b);
            bool clear = std::none_of(translated_blocks.begin(), translated_blocks.end(), [&](const fz_rect& t) {
                return !fz_is_empty_rect(fz_intersect_rect(fz_expand_rect(t, 3), r));
            });
            if (b.words > 3 || !clear) continue;
            ++kept;
            EXPECT_EQ(text_in(after, r), text_in(before, r)) << "page " << page;
        }
        std::string mark;
        for (char32_t c : text_in(after, band)) {
            if (c != U' ') mark += is_han(c) ? "#" : std::string(1, static_cast<char>(c));
        }
        EXPECT_EQ(mark, page == 0 ? "" : "###velmo##velmo.example") << "page " << page;
    }
    EXPECT_GT(kept, 3);
}


// The translated document saved as the job saves it, its forms no block came near not cleaned,
// renders as one saved with every form cleaned.
TEST(PageLoopOnAPaper, TheTranslatedSaveRendersAsAFullyCleanedOne) {
    TempDir dir;
    const auto paper = dir.copy_fixture("tracemonkey-pldi-09.pdf");
    auto translated = [&](const std::filesystem::path& out, const pdf::SaveOptions& save) {
        auto doc = pdf::Document::open(paper.string());
        const auto layouts = layout::analyse(doc);
        std::string translations = "bing";
        PageLoopOptions options;
        options.font_size = 9;
        options.watermark = "本文由 velmo 翻译";
        options.font_file = kDroid;
        platform::MemoryConsole console;
        translate_pages(
            doc, [&](const pdf::Page& p, int n) { return analyse_page(p, layouts.at(static_cast<size_t>(n))); }, {},
            translations, options,
            [](const std::string& t, const std::string&, const std::string&, const std::string&, double) {
                return std::optional<std::string>(chinese_for(t));
            },
            console);
        doc.save(out.string(), save);
    };
    translated(dir / "cleaned.pdf", pdf::SaveOptions{});
    translated(dir / "job.pdf", kTranslatedSave);
    EXPECT_EQ(std::system(("qpdf --check '" + (dir / "job.pdf").string() + "' >/dev/null 2>&1").c_str()), 0);

    auto cleaned = pdf::Document::open((dir / "cleaned.pdf").string());
    auto job = pdf::Document::open((dir / "job.pdf").string());
    ASSERT_EQ(job.page_count(), cleaned.page_count());
    for (int n = 0; n < job.page_count(); ++n)
        EXPECT_TRUE(render_page(job.load_page(n)) == render_page(cleaned.load_page(n))) << "page " << n + 1;
}

}  // namespace
