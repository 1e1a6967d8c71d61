#include "need/tranpdf/block_passes.h"

#include "pdf/redaction.h"

#include <algorithm>

namespace need::tranpdf {
namespace {

constexpr double kLineHeight = 1.2;
constexpr int kSmallestFontSize = 1;

// Whether redacting one rectangle could remove text typeset into the other, judged by the
// rectangles alone. A redaction removes a glyph when the glyph's box, shrunk by a tenth of its
// size each way, meets the redacted rectangle. Rectangles that meet across their heights by less
// than kDepth (well above rounding), above or below one another, stay apart; side by side, they
// must not touch. Typeset glyphs whose boxes reach past their rectangle are judged by their
// boxes (see reaches).
constexpr float kDepth = 0.01F;

bool near(const fz_rect& a, const fz_rect& b) {
    const float across = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);  // below 0: a gap
    const float down = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    return across >= -kDepth && down > kDepth;
}

// Whether redacting rect after the earlier block was typeset could remove some of its glyphs.
// Their boxes are taken whole, so this errs on the side of a pass more.
bool reaches(const fz_rect& glyphs, const fz_rect& rect) {
    const fz_rect both = fz_intersect_rect(glyphs, rect);
    return both.x1 > both.x0 && both.y1 > both.y0;
}

}  // namespace

void BlockPasses::begin(const pdf::Page& page) {
    page_ = page;
    waiting_.clear();
    passes_ = 0;
}

void BlockPasses::add(fz_rect rect, std::optional<std::string> text, int fonts, pdf::Align align) {
    Block block{rect, std::move(text), fonts, align};
    try {
        size_up(block);
    } catch (...) {
        // As one block at a time: the blocks before are set and this one is blank.
        flush();
        waiting_.push_back({rect, std::nullopt, fonts, align});
        flush();
        throw;
    }
    // A later block's redaction must not reach an earlier block of its pass: one at a time, the
    // earlier text would already stand there and lose the glyphs it meets.
    for (const Block& b : waiting_) {
        if (near(b.rect, rect) || reaches(b.reach, rect)) {
            flush();
            break;
        }
    }
    waiting_.push_back(std::move(block));
    if (!setter_works_) flush();
}

void BlockPasses::flush() {
    if (waiting_.empty()) return;
    std::vector<Block> blocks;
    blocks.swap(waiting_);
    std::vector<fz_rect> rects;
    rects.reserve(blocks.size());
    for (const Block& b : blocks) rects.push_back(b.rect);
    pdf::redact_rects(*page_, rects);
    ++passes_;
    for (const Block& b : blocks) {
        pdf::paint_white(*page_, b.rect);
        if (!b.text) continue;
        setter_.insert_textbox(*page_, b.rect, *b.text, b.fonts, kLineHeight, b.align);
        setter_works_ = true;
    }
}

void BlockPasses::size_up(Block& block) {
    if (!block.text) return;
    int fonts = block.fonts;
    double r = setter_.fit(block.rect, *block.text, fonts, kLineHeight, block.align, block.reach);
    while (r < 0 && fonts > kSmallestFontSize) {
        --fonts;
        r = setter_.fit(block.rect, *block.text, fonts, kLineHeight, block.align, block.reach);
    }
    if (r < 0) block.text.reset();  // fits at no size: nothing is written
    block.fonts = fonts;
}

}  // namespace need::tranpdf
