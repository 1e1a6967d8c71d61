#include "layout/grouping.h"
#include "layout/plane.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace layout {
namespace {

constexpr double boxes_flow = 0.5;
// Above this many boxes on a page, the exact ordering (whose time and memory grow with the
// square of the boxes) is done band by band; see order_boxes.
constexpr std::size_t exact_boxes = 400;

// Area of the box around both, less their own areas: how much empty space joining them takes.
// NaN (from boxes with infinite sides) counts as farthest, so that pairs stay strictly ordered.
double distance(const Rect& a, const Rect& b) {
    Rect u = united(a, b);
    const double d = u.width() * u.height() - a.width() * a.height() - b.width() * b.height();
    return std::isnan(d) ? std::numeric_limits<double>::infinity() : d;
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

// The exact ordering of the boxes with the given numbers: merges the closest pair first.
// Returns positions in `rects`.
std::vector<int> order_exactly(const std::vector<Rect>& rects, const Rect& page) {
    Tree t;
    t.n = rects.size();
    t.rects = rects;
    if (t.n == 0) return {};
    t.rects.reserve(2 * t.n);
    t.members.reserve(t.n);

    // Every pair to start with, and room for all the heap will hold, so that it never copies
    // itself to grow: merge k adds a pair for each of the n - k - 1 elements left, and a pair
    // popped as blocked is put back in its own place, so n * n bounds the pairs ever present.
    std::vector<Pair> pairs;
    pairs.reserve(t.n * t.n);
    for (int i = 0; i < static_cast<int>(t.n); ++i)
        for (int j = i + 1; j < static_cast<int>(t.n); ++j)
            pairs.push_back(Pair{false, distance(t.rects[i], t.rects[j]), i, j});
    std::priority_queue<Pair, std::vector<Pair>, std::greater<Pair>> heap(std::greater<Pair>{}, std::move(pairs));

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
    order.reserve(t.n);
    plane.each([&](int root) { read(t, root, order); });
    return order;
}

}  // namespace

std::vector<int> order_boxes(std::vector<TextBox>& boxes, const std::vector<TextLine>& lines,
                             const Rect& page) {
    // Lines of a box from top to bottom (stable for equal tops).
    for (auto& box : boxes)
        std::stable_sort(box.lines.begin(), box.lines.end(),
                         [&](int a, int b) { return -lines[a].box.y1 < -lines[b].box.y1; });

    std::vector<Rect> rects;
    rects.reserve(boxes.size());
    for (const auto& b : boxes) rects.push_back(b.box);
    if (boxes.size() <= exact_boxes) return order_exactly(rects, page);

    // Many boxes (a page of table cells, or a damaged one): bands of `exact_boxes` boxes by
    // their tops, top band first, each ordered exactly. Time grows with the boxes times the
    // band size, not with the square of the boxes.
    std::vector<int> by_top(boxes.size());
    for (std::size_t i = 0; i < by_top.size(); ++i) by_top[i] = static_cast<int>(i);
    std::stable_sort(by_top.begin(), by_top.end(), [&](int a, int b) {
        // NaN tops go last, so that the order stays strict.
        const double ta = std::isnan(rects[a].y1) ? -std::numeric_limits<double>::infinity() : rects[a].y1;
        const double tb = std::isnan(rects[b].y1) ? -std::numeric_limits<double>::infinity() : rects[b].y1;
        return ta > tb;
    });
    std::vector<int> order;
    order.reserve(boxes.size());
    std::vector<Rect> band;
    for (std::size_t start = 0; start < by_top.size(); start += exact_boxes) {
        const std::size_t end = std::min(by_top.size(), start + exact_boxes);
        band.clear();
        for (std::size_t k = start; k < end; ++k) band.push_back(rects[by_top[k]]);
        for (int k : order_exactly(band, page)) order.push_back(by_top[start + k]);
    }
    return order;
}

}  // namespace layout
