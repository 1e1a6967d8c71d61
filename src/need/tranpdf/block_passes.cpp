#include "need/tranpdf/block_passes.h"

#include "pdf/redaction.h"

#include <algorithm>

namespace need::tranpdf {
namespace {

constexpr double kLineHeight = 1.2;
constexpr int kSmallestFontSize = 1;

// Whether redacting one rectangle could remove text typeset into the other. Typeset text keeps
// inside its rectangle, and a redaction removes a glyph when the glyph's box, shrunk by a tenth
// of its size each way, meets the redacted rectangle. Shrunk, the boxes of a line keep at least
// a tenth of the line's height (0.1 point at 1 point) from the rectangle's top and bottom, but
// a glyph without width may stand on its left or right edge. So rectangles that meet across
// their heights by less than kDepth (well above rounding), above or below one another, stay
// apart; side by side, they must not touch.
constexpr float kDepth = 0.01F;

bool near(const fz_rect& a, const fz_rect& b) {
    const float across = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);  // below 0: a gap
    const float down = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    return across >= -kDepth && down > kDepth;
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
