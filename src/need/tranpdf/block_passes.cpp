#include "need/tranpdf/block_passes.h"

#include "pdf/redaction.h"

namespace need::tranpdf {
namespace {

constexpr double kLineHeight = 1.2;
constexpr int kSmallestFontSize = 1;

// Typeset text keeps inside its rectangle, and a redaction removes a glyph only when its box
// (shrunk by a tenth) meets the redacted rectangle. A margin well above rounding keeps blocks
// that merely touch in separate passes.
constexpr float kClearance = 1;

bool near(const fz_rect& a, const fz_rect& b) {
    return a.x0 <= b.x1 + kClearance && b.x0 <= a.x1 + kClearance && a.y0 <= b.y1 + kClearance &&
           b.y0 <= a.y1 + kClearance;
}

}  // namespace

void BlockPasses::begin(const pdf::Page& page) {
    page_ = page;
    waiting_.clear();
    anchored_ = false;
    passes_ = 0;
}

void BlockPasses::add(fz_rect rect, std::optional<std::string> text, int fonts, pdf::Align align) {
    for (const Block& b : waiting_) {
        if (near(b.rect, rect)) {
            flush();
            break;
        }
    }
    waiting_.push_back({rect, std::move(text), fonts, align});
    if (!setter_works_) flush();
}

void BlockPasses::flush() {
    if (waiting_.empty()) return;
    std::vector<Block> blocks;
    blocks.swap(waiting_);
    std::vector<fz_rect> rects;
    rects.reserve(blocks.size());
    for (const Block& b : blocks) rects.push_back(b.rect);
    if (!anchored_) {
        pdf::anchor_text(*page_);
        anchored_ = true;
    }
    pdf::redact_rects(*page_, rects);
    ++passes_;
    for (const Block& b : blocks) {
        pdf::paint_white(*page_, b.rect);
        if (b.text) typeset(b);
    }
}

void BlockPasses::typeset(const Block& block) {
    int fonts = block.fonts;
    double r = setter_.insert_textbox(*page_, block.rect, *block.text, fonts, kLineHeight, block.align);
    setter_works_ = true;
    while (r < 0 && fonts > kSmallestFontSize) {
        --fonts;
        r = setter_.insert_textbox(*page_, block.rect, *block.text, fonts, kLineHeight, block.align);
    }
}

}  // namespace need::tranpdf
