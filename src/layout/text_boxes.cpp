#include "layout/grouping.h"
#include "layout/plane.h"

#include <unordered_map>

namespace layout {
namespace {

constexpr double line_margin = 0.5;

// Lines close above or below this one, of about its height, and aligned with it on the left,
// the right or the centre; the line itself among them. Plane order.
std::vector<int> neighbours(int id, const std::vector<Rect>& boxes, Plane& plane) {
    const Rect& me = boxes[id];
    double d = line_margin * me.height();
    std::vector<int> found;
    plane.find(Rect{me.x0, me.y0 - d, me.x1, me.y1 + d}, [&](int other) {
        const Rect& o = boxes[other];
        bool same_height = std::fabs(o.height() - me.height()) <= d;
        bool left = std::fabs(o.x0 - me.x0) <= d;
        bool right = std::fabs(o.x1 - me.x1) <= d;
        bool centre = std::fabs((o.x0 + o.x1) / 2 - (me.x0 + me.x1) / 2) <= d;
        if (same_height && (left || right || centre)) found.push_back(other);
        return true;
    });
    return found;
}

}  // namespace

std::vector<TextBox> group_lines(const std::vector<TextLine>& lines, const Rect& page) {
    std::vector<Rect> boxes;
    boxes.reserve(lines.size());
    for (const auto& l : lines) boxes.push_back(l.box);
    Plane plane(page, &boxes);
    for (std::size_t i = 0; i < lines.size(); ++i) plane.add(static_cast<int>(i));

    // Every line joins a box with its neighbours and with the boxes those already belong to.
    // `owner` maps a line to its box; taking over a box through one of its lines unmaps only
    // that line, the others follow when the members are mapped anew.
    std::vector<std::vector<int>> groups;
    std::vector<int> owner(lines.size(), -1);
    std::vector<char> member(lines.size(), 0);
    std::vector<int> taken;  // boxes taken over in this step
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::vector<int> members{static_cast<int>(i)};
        taken.clear();
        for (int n : neighbours(static_cast<int>(i), boxes, plane)) {
            members.push_back(n);
            if (owner[n] >= 0) {
                const auto& box = groups[owner[n]];
                members.insert(members.end(), box.begin(), box.end());
                taken.push_back(owner[n]);
                owner[n] = -1;
            }
        }
        std::vector<int> unique;
        for (int m : members) {
            if (member[m]) continue;
            member[m] = 1;
            unique.push_back(m);
        }
        for (int m : unique) member[m] = 0;
        int g = static_cast<int>(groups.size());
        for (int m : unique) owner[m] = g;
        groups.push_back(std::move(unique));
        // All lines of a box taken over now belong to the new one: the old list can go.
        for (int t : taken) std::vector<int>().swap(groups[t]);
    }

    std::vector<TextBox> result;
    std::vector<char> done(groups.size(), 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int g = owner[i];
        if (g < 0 || done[g]) continue;
        done[g] = 1;
        TextBox box;
        for (int l : groups[g]) box.box.include(boxes[l]);
        if (box.box.empty()) continue;
        box.lines = groups[g];
        result.push_back(std::move(box));
    }
    return result;
}

}  // namespace layout
