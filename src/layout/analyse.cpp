#include "layout/grouping.h"
#include "layout/layout.h"
#include "platform/interrupt.h"

#include <new>
#include <stdexcept>

namespace layout {

LayoutPage layout_chars(const PageChars& page) {
    LayoutPage out;
    out.height = page.height;
    const Rect bounds{0, 0, page.width, page.height};

    // Lines with no area or only white space take no part in the grouping; they follow the
    // boxes at the end of the page.
    std::vector<TextLine> lines;
    std::vector<TextLine> blank;
    for (auto& line : group_chars(page.chars)) {
        if (line.box.empty() || is_blank(line.text))
            blank.push_back(std::move(line));
        else
            lines.push_back(std::move(line));
    }
    std::vector<TextBox> boxes = group_lines(lines, bounds);
    for (int b : order_boxes(boxes, lines, bounds)) {
        TextContainer c{boxes[b].box.x0, boxes[b].box.y0, boxes[b].box.x1, boxes[b].box.y1, {}};
        for (int l : boxes[b].lines) {
            c.text += lines[l].text;
            c.text += '\n';
        }
        out.containers.push_back(std::move(c));
    }
    for (auto& line : blank)
        out.containers.push_back(
            TextContainer{line.box.x0, line.box.y0, line.box.x1, line.box.y1, line.text + '\n'});
    out.containers.shrink_to_fit();
    return out;
}

LayoutPage analyse_page(const pdf::Page& page, FontCache& fonts) {
    return layout_chars(read_chars(page, fonts));
}

std::vector<LayoutPage> analyse(const pdf::Document& doc) {
    FontCache fonts(doc);
    int count = doc.page_count();
    std::vector<LayoutPage> pages;
    pages.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        platform::check_interrupt();
        // A page that cannot be read, or whose analysis runs out of memory, fails alone.
        LayoutPage failed;
        try {
            pages.push_back(analyse_page(doc.load_page(i), fonts));
            continue;
        } catch (const pdf::Error& e) {
            failed.error = e.what();
        } catch (const std::bad_alloc&) {
            failed.error = "out of memory";
        } catch (const std::length_error&) {
            failed.error = "out of memory";
        }
        if (failed.error.empty()) failed.error = "cannot read page";
        pages.push_back(std::move(failed));
    }
    return pages;
}

std::vector<LayoutPage> analyse(const std::string& path) { return analyse(pdf::Document::open(path)); }

}  // namespace layout
