#include "need/tranpdf/page_loop.h"

#include "need/tranpdf/block_passes.h"
#include "need/tranpdf/progress.h"
#include "need/tranpdf/string_replace.h"
#include "need/tranpdf/words.h"
#include "pdf/textbox.h"
#include "platform/interrupt.h"

#include <stdexcept>

namespace need::tranpdf {

const char* const kPageFailureMessage =
    "该页你使用的翻译器发生异常,过一会就会恢复，如果需要稳定的翻译速度，请更换免费的私有翻译器获取更稳定的翻译或设置"
    "更大的睡眠时间。可能你的公有翻译器使用过于频繁导致异常，请通过查看上述提示change指令如何更换翻译器了解更多内容。";

namespace {

constexpr int kTitleFontSize = 15;
constexpr int kMinWords = 3;  // a block needs more words than this
constexpr double kLineHeight = 1.2;
constexpr double kWatermarkHeight = 20;
constexpr int kWatermarkFontSize = 9;

struct BlockStyle {
    int fonts;
    pdf::Align align;
};

// The first page's first blocks are the title and authors: larger and centred.
BlockStyle block_style(int i, int num, int font_size) {
    if (i == 0 && num <= 1) return {kTitleFontSize, pdf::Align::center};
    if (i == 0 && num <= 3) return {font_size, pdf::Align::center};
    return {font_size, pdf::Align::left};
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) {
        s.replace(pos, from.size(), to);
    }
}

// The block's lines as one text, words hyphenated at a line end joined again.
std::string join_lines(std::string text) {
    replace_all(text, "\n", " ");
    replace_all(text, "- ", "");
    return text;
}

// Length of the well-formed UTF-8 sequence at the start of s (a surrogate is not one), or 0.
size_t utf8_sequence(std::string_view s) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    auto cont = [&](size_t k) { return k < s.size() && (byte(k) & 0xC0) == 0x80; };
    unsigned char b = byte(0);
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (b == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
        if (b == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (b == 0xF0 && byte(1) < 0x90) return 0;
        if (b == 0xF4 && byte(1) >= 0x90) return 0;
        return 4;
    }
    return 0;
}

// Every character that UTF-8 cannot carry (an unpaired surrogate) becomes "?".
std::string encodable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t n = utf8_sequence(text.substr(i));
        if (n) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        out += '?';
        // A surrogate written as three bytes is one character; any other bad byte is one.
        bool surrogate = static_cast<unsigned char>(text[i]) == 0xED && i + 2 < text.size();
        i += surrogate ? 3 : 1;
    }
    return out;
}

class PageLoop {
public:
    PageLoop(const pdf::Document& doc, const Corpus& corpus, std::string& translations,
             const PageLoopOptions& options, const Engine& fanyi, platform::Console& console)
        : doc_(doc),
          corpus_(corpus),
          translations_(translations),
          options_(options),
          fanyi_(fanyi),
          console_(console),
          setter_(doc, options.font_file),
          passes_(setter_),
          start_page_(options.start_page) {}

    // The embedded font cut down to what the pages use. Should that fail, the document keeps
    // the whole font and is complete all the same.
    void finish() {
        try {
            setter_.finish();
        } catch (const pdf::Error&) {
        }
    }

    void page(int page_num, int i, const PageAnalyser& analyse) {
        platform::check_interrupt();
        pdf::Page cur_page = doc_.load_page(page_num);
        PageAnalysis analysis = analyse(cur_page, page_num);
        if (start_page_ < 1) start_page_ = 1;
        std::string label = std::to_string(i + start_page_);

        // The blocks are translated one after the other; their blanking and typesetting wait
        // for a redaction pass. Whatever ends the page early, the blocks translated before it
        // are set first, so that the page is left as one block at a time would have left it.
        passes_.begin(cur_page);
        try {
            const auto& blocks = analysis.page_blocks;
            for (size_t num = 0; num < blocks.size(); ++num) {
                platform::check_interrupt();
                print_progress(console_, "正在翻译第" + label + "页:", static_cast<long long>(num) + 1,
                               static_cast<long long>(blocks.size()));
                BlockStyle style = block_style(i, static_cast<int>(num), options_.font_size);
                block(analysis.ver_lines, blocks[num], style);
            }
            passes_.flush();
        } catch (...) {
            passes_.flush();
            throw;
        }

        platform::check_interrupt();
        if (page_num > 0) watermark(cur_page);
        console_.write_line("\r");
    }

private:
    void block(const std::vector<VerLine>& ver_lines, const PageBlock& page_block, BlockStyle style) {
        const Box& b = page_block.box;
        fz_rect rect_blk{static_cast<float>(b.x0), static_cast<float>(b.y0), static_cast<float>(b.x1),
                         static_cast<float>(b.y1)};
        std::string trans_text = join_lines(page_block.text);
        if (!(page_block.words > kMinWords && panduan(ver_lines, b) == 1)) return;

        std::string repalce_text = string_replace(corpus_, encodable(trans_text));
        if (!corpus_.empty() && translations_ != "qq") translations_ = "alibaba";
        std::optional<std::string> translate_result =
            fanyi_(repalce_text, translations_, options_.key_id, options_.secret_id, options_.sleep_seconds);

        // What would fail at once when set on its own fails here, after the blocks before it
        // are set: a rectangle without area before it is blanked, a missing translation after
        // it is blanked (as does a translation the typesetter refuses, inside add).
        if (!(rect_blk.x1 > rect_blk.x0 && rect_blk.y1 > rect_blk.y0)) {
            throw std::runtime_error("a block without area");
        }
        if (!translate_result) {
            passes_.add(rect_blk, std::nullopt, style.fonts, style.align);
            throw std::runtime_error("the engine gave no translation");
        }
        passes_.add(rect_blk, std::move(translate_result), style.fonts, style.align);
    }

    // The watermark band: full page width, at the foot; a text that does not fit is left out.
    void watermark(const pdf::Page& cur_page) {
        fz_rect pagerect = cur_page.bounds();
        float w = pagerect.x1;
        float h = pagerect.y1;
        fz_rect mark_rect{0, h - static_cast<float>(kWatermarkHeight), w, h};
        setter_.insert_textbox(cur_page, mark_rect, options_.watermark, kWatermarkFontSize, kLineHeight,
                               pdf::Align::center);
    }

    const pdf::Document& doc_;
    const Corpus& corpus_;
    std::string& translations_;
    const PageLoopOptions& options_;
    const Engine& fanyi_;
    platform::Console& console_;
    pdf::Typesetter setter_;
    BlockPasses passes_;
    int start_page_;
};

}  // namespace

void translate_pages(const pdf::Document& cur_pdf, const PageAnalyser& analyse, const Corpus& corpus,
                     std::string& translations, const PageLoopOptions& options, const Engine& fanyi,
                     platform::Console& console) {
    PageLoop loop(cur_pdf, corpus, translations, options, fanyi, console);
    int pages = cur_pdf.page_count();
    int page_num = 0;
    int i = 0;
    for (; page_num < pages; ++page_num, ++i) {
        try {
            loop.page(page_num, i, analyse);
        } catch (...) {
            console.write_line(kPageFailureMessage);
        }
    }
    loop.finish();
}

}  // namespace need::tranpdf
