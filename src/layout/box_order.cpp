#include "layout/grouping.h"
#include "layout/plane.h"

#include <queue>

namespace layout {
namespace {

constexpr double boxes_flow = 0.5;

// Area of the box around both, less their own areas: how much empty space joining them takes.
double distance(const Rect& a, const Rect& b) {
    Rect u = united(a, b);
    return u.width() * u.height() - a.width() * a.height() - b.width() * b.height();
}

// A candidate pair; the smallest first, a pair put back because others lay between them after
// every fresh one, ties broken by the elements' ages.
struct Pair {
    bool blocked;
    double d;
    int a;
    int b;
    bool operator>(const Pair& o) const {
        if (blocked != o.blocked) return blocked;
        if (d != o.d) return d > o.d;
        if (a != o.a) return a > o.a;
        return b > o.b;
    }
};

// Boxes are elements 0..n-1; every merge adds a group element with its two members.
struct Tree {
    std::vector<Rect> rects;
    std::vector<std::pair<int, int>> members;  // of group element n + k
    std::size_t n = 0;
    bool is_group(int e) const { return static_cast<std::size_t>(e) >= n; }
};

// Reads the tree depth first, each group's members ordered by 0.5 x0 - 1.5 (y0 + y1).
void read(const Tree& t, int e, std::vector<int>& out) {
    if (!t.is_group(e)) {
        out.push_back(e);
        return;
    }
    auto [a, b] = t.members[e - t.n];
    auto key = [&](int x) {
        const Rect& r = t.rects[x];
        return (1 - boxes_flow) * r.x0 - (1 + boxes_flow) * (r.y0 + r.y1);
    };
    if (key(b) < key(a)) std::swap(a, b);
    read(t, a, out);
    read(t, b, out);
}

}  // namespace

std::vector<int> order_boxes(std::vector<TextBox>& boxes, const std::vector<TextLine>& lines,
                             const Rect& page) {
    // Lines of a box from top to bottom (stable for equal tops).
    for (auto& box : boxes)
        std::stable_sort(box.lines.begin(), box.lines.end(),
                         [&](int a, int b) { return -lines[a].box.y1 < -lines[b].box.y1; });

    Tree t;
    t.n = boxes.size();
    for (const auto& b : boxes) t.rects.push_back(b.box);
    if (t.n == 0) return {};

    std::priority_queue<Pair, std::vector<Pair>, std::greater<Pair>> heap;
    for (int i = 0; i < static_cast<int>(t.n); ++i)
        for (int j = i + 1; j < static_cast<int>(t.n); ++j)
            heap.push(Pair{false, distance(t.rects[i], t.rects[j]), i, j});

    Plane plane(page, &t.rects);
    for (int i = 0; i < static_cast<int>(t.n); ++i) plane.add(i);
    std::vector<char> done(t.n, 0);
    std::vector<int> others;
    while (!heap.empty()) {
        Pair p = heap.top();
        heap.pop();
        if (done[p.a] || done[p.b]) continue;
        const Rect area = united(t.rects[p.a], t.rects[p.b]);
        if (!p.blocked) {
            bool between = false;
            plane.find(area, [&](int e) {
                if (e == p.a || e == p.b) return true;
                between = true;
                return false;
            });
            if (between) {
                heap.push(Pair{true, p.d, p.a, p.b});
                continue;
            }
        }
        int g = static_cast<int>(t.rects.size());
        t.rects.push_back(area);
        t.members.emplace_back(p.a, p.b);
        done.resize(t.rects.size(), 0);
        plane.remove(p.a);
        plane.remove(p.b);
        done[p.a] = done[p.b] = 1;
        others.clear();
        plane.each([&](int e) { others.push_back(e); });
        for (int e : others) heap.push(Pair{false, distance(area, t.rects[e]), g, e});
        plane.add(g);
    }

    std::vector<int> order;
    plane.each([&](int root) { read(t, root, order); });
    return order;
}

}  // namespace layout
