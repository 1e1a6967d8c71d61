// The page loop of a translation job: every page of the working copy analysed, its blocks
// translated and typeset in place, and the watermark stamped at the foot of the page.
#pragma once

#include "need/tranpdf/types.h"
#include "pdf/document.h"
#include "platform/console.h"

#include <functional>
#include <optional>
#include <string>

namespace need::tranpdf {

// The analysis of one page: the page and its 0-based position in the working copy.
using PageAnalyser = std::function<PageAnalysis(const pdf::Page& page, int page_num)>;

// The engine dispatch, called as fanyi is: text, engine name, api_key, secretKey, seconds.
using Engine = std::function<std::optional<std::string>(const std::string& text, const std::string& translation,
                                                        const std::string& api_key, const std::string& secretKey,
                                                        double seconds)>;

// What the job hands the loop besides the document, the corpus and the engine.
struct PageLoopOptions {
    std::string key_id;
    std::string secret_id;
    double sleep_seconds = 0;
    std::string watermark;
    int start_page = 0;  // first page of the chosen range, 1-based; 0 when none was chosen
    int font_size = 0;   // body font size in points
    std::string font_file = "font.ttf";
};

// The message printed for a page on which something failed.
extern const char* const kPageFailureMessage;

// How the translated document is saved: garbage 4, clean, deflate, where clean leaves alone the
// forms that the redaction passes left alone (those no block came near), and the pages' content
// is compressed at zlib level 5: on a paper with large pages of drawings that takes half the time
// of the default level 6 for 0.4 % more bytes.
inline constexpr pdf::SaveOptions kTranslatedSave{.clean_resources = false, .content_level = 5};

// Translates the pages of cur_pdf in place, printing progress to console. A page on which
// anything fails (Ctrl+C included) is reported and left as far as it got; the loop goes on.
// translations may be switched to "alibaba" for the rest of the job when the corpus is used.
void translate_pages(const pdf::Document& cur_pdf, const PageAnalyser& analyse, const Corpus& corpus,
                     std::string& translations, const PageLoopOptions& options, const Engine& fanyi,
                     platform::Console& console);

}  // namespace need::tranpdf
