// page_blocks_dump FILE.pdf: the page block analysis of every page of a PDF, one JSON line per
// page: {"page": i, "ver_lines": [[x, top, length], ...], "page_blocks": [[x0, y0, x1, y1, text,
// words], ...], "containers": [[x0, y0, x1, y1, text], ...]} (containers in page coordinates),
// or {"page": i, "error": message} for a page that cannot be analysed.
#include "layout/layout.h"
#include "need/tranpdf/page_blocks.h"

#include <nlohmann/json.hpp>

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: page_blocks_dump FILE.pdf\n";
        return 2;
    }
    try {
        auto doc = pdf::Document::open(argv[1]);
        std::vector<layout::LayoutPage> layouts = layout::analyse(doc);
        for (std::size_t i = 0; i < layouts.size(); ++i) {
            const auto& lp = layouts[i];
            nlohmann::ordered_json j;
            j["page"] = i;
            try {
                auto analysis = need::tranpdf::analyse_page(doc.load_page(static_cast<int>(i)), lp);
                auto& rules = j["ver_lines"] = nlohmann::ordered_json::array();
                for (const auto& r : analysis.ver_lines) rules.push_back({r.x, r.top, r.length});
                auto& blocks = j["page_blocks"] = nlohmann::ordered_json::array();
                for (const auto& b : analysis.page_blocks)
                    blocks.push_back({b.box.x0, b.box.y0, b.box.x1, b.box.y1, b.text, b.words});
                auto& containers = j["containers"] = nlohmann::ordered_json::array();
                for (const auto& c : lp.containers)
                    containers.push_back({c.x0, lp.height - c.y1, c.x1, lp.height - c.y0, c.text});
            } catch (const std::exception& e) {
                j = nlohmann::ordered_json{{"page", i}, {"error", e.what()}};
            }
            std::cout << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        }
    } catch (const std::exception& e) {
        std::cerr << "page_blocks_dump: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
