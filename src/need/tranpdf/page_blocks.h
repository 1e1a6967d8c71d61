// The analysis of one page before its text is translated: its vertical rules, and the blocks to
// consider for translation, made from MuPDF's text blocks, each replaced by the layout
// analysis's text containers inside it when it holds two or more of more than 15 words.
#pragma once

#include "layout/layout.h"
#include "need/tranpdf/types.h"
#include "need/tranpdf/words.h"
#include "pdf/page_reading.h"

#include <vector>

namespace need::tranpdf {

// The exactly vertical line segments of the drawings, in drawing order.
std::vector<VerLine> ver_lines(const std::vector<pdf::Path>& drawings);

// The page blocks from the engine's text blocks and the page's layout (no sorting, duplicates
// kept); words are counted with the checker.
std::vector<PageBlock> page_blocks(const std::vector<pdf::TextBlock>& blocks,
                                   const layout::LayoutPage& layout, const Spell& checker);

// Both lists for a page of the working copy and its layout page; throws when MuPDF cannot read
// the page or the layout analysis could not.
PageAnalysis analyse_page(const pdf::Page& page, const layout::LayoutPage& layout,
                          const Spell& checker);
// The same with the process's spell checker.
PageAnalysis analyse_page(const pdf::Page& page, const layout::LayoutPage& layout);

}  // namespace need::tranpdf
