// The blanking and typesetting of a page's translated blocks, gathered into few redaction passes.
#pragma once

#include "pdf/document.h"
#include "pdf/textbox.h"

#include <optional>
#include <string>
#include <vector>

namespace need::tranpdf {

// Blocks wait here after their translation and are blanked and typeset together, in as few
// redaction passes as the page allows. The page ends up as if each block had been blanked and
// typeset on its own, in the order of add(): a pass holds only blocks whose rectangles keep
// clear of each other, so that no block's blanking can reach another's typeset text, and each
// block's white rectangle and text are drawn in the same order as one at a time.
class BlockPasses {
public:
    explicit BlockPasses(pdf::Typesetter& setter) : setter_(setter) {}

    // Starts a page: the blocks of the page before must have been flushed.
    void begin(const pdf::Page& page);

    // A block to blank and, when text has a value, to typeset at fonts points (shrinking to
    // 1 point until it fits). A block that comes near a waiting one first flushes those.
    void add(fz_rect rect, std::optional<std::string> text, int fonts, pdf::Align align);

    // Blanks and typesets the waiting blocks: one redaction pass.
    void flush();

    // Redaction passes made since begin() (for benchmarks).
    int passes() const { return passes_; }

private:
    struct Block {
        fz_rect rect;
        std::optional<std::string> text;
        int fonts;          // the size the text fits at; with none, it is not written
        pdf::Align align;
        fz_rect reach{};    // where a redaction sees the glyphs of the typeset text
    };

    // Finds the largest size from block.fonts down to which the text fits, and where its glyphs
    // will reach. Nothing is written yet.
    void size_up(Block& block);

    pdf::Typesetter& setter_;
    std::optional<pdf::Page> page_;
    std::vector<Block> waiting_;
    int passes_ = 0;
    // Whether a text box has been set without an error: until then writing it may fail, so each
    // block is flushed at once and a failure comes where it would one block at a time.
    bool setter_works_ = false;
};

}  // namespace need::tranpdf
