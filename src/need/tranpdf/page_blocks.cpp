#include "need/tranpdf/page_blocks.h"

namespace need::tranpdf {
namespace {

// Whether the layout block lies inside the text block widened by one point on every side (an
// edge exactly one point outside does not).
bool inside(const Box& t, const Box& l) {
    return t.x0 - l.x0 < 1 && t.y0 - l.y0 < 1 && t.x1 - l.x1 > -1 && t.y1 - l.y1 > -1;
}

}  // namespace

std::vector<VerLine> ver_lines(const std::vector<pdf::Path>& drawings) {
    std::vector<VerLine> rules;
    for (const auto& path : drawings) {
        for (const auto& item : path.items) {
            if (item.kind != pdf::PathItem::Kind::line) continue;
            double x1 = item.p[0].x, y1 = item.p[0].y, x2 = item.p[1].x, y2 = item.p[1].y;
            if (x1 != x2) continue;
            if (y1 < y2)
                rules.push_back(VerLine{x1, y1, y2 - y1});
            else
                rules.push_back(VerLine{x2, y2, y1 - y2});
        }
    }
    return rules;
}

std::vector<PageBlock> page_blocks(const std::vector<pdf::TextBlock>& blocks,
                                   const layout::LayoutPage& layout, const Spell& checker) {
    std::vector<PageBlock> layout_blocks;
    const double h = layout.height;
    for (const auto& c : layout.containers)
        layout_blocks.push_back(
            PageBlock{Box{c.x0, h - c.y1, c.x1, h - c.y0}, c.text, count_word1(c.text, checker)});

    std::vector<PageBlock> blk_blocks;
    for (const auto& b : blocks) {
        if (b.type == 1) continue;  // an image
        blk_blocks.push_back(PageBlock{Box{b.x0, b.y0, b.x1, b.y1}, b.text, count_word1(b.text, checker)});
    }

    std::vector<PageBlock> result;
    for (const auto& t : blk_blocks) {
        int large = 0;  // layout blocks of more than 15 words inside
        std::vector<const PageBlock*> contained;
        for (const auto& l : layout_blocks) {
            if (!inside(t.box, l.box)) continue;
            if (l.words > 15) ++large;
            contained.push_back(&l);
        }
        if (large > 1) {
            for (const PageBlock* l : contained) result.push_back(*l);
        } else {
            result.push_back(t);
        }
    }
    return result;
}

PageAnalysis analyse_page(const pdf::Page& page, const layout::LayoutPage& layout,
                          const Spell& checker) {
    if (layout.failed()) throw pdf::Error(layout.error);
    pdf::PageReading reading = pdf::read_page(page);
    PageAnalysis out;
    out.ver_lines = ver_lines(reading.drawings);
    out.page_blocks = page_blocks(reading.text_blocks, layout, checker);
    return out;
}

PageAnalysis analyse_page(const pdf::Page& page, const layout::LayoutPage& layout) {
    return analyse_page(page, layout, spell());
}

}  // namespace need::tranpdf
