#include "layout/plane.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace layout {
namespace {

// 50-point cells on pages up to this many cells wide or high (25,600 points, well past the
// largest page a PDF can describe without a user unit); a larger page gets larger cells, so the
// grid's memory never grows with the page's area.
constexpr long long grid = 50;
constexpr long long max_cells = 512;

// Coordinates as whole numbers, as far out as the grid can use them (NaN counts as 0).
long long whole(double v) {
    constexpr double limit = 1e15;
    if (!(v == v)) return 0;
    return static_cast<long long>(std::clamp(v, -limit, limit));
}

// The cell size for a page extent starting at cell 0: 50 unless that needs too many cells.
long long cell_size(double x1) {
    const long long extent = std::max(0LL, whole(x1)) + grid;
    return std::max(grid, (extent + max_cells - 1) / max_cells);
}

}  // namespace

// The cells a coordinate range spans, counted as the grid was laid out: from the cell of the
// truncated start up to (not including) the cell one step past the end.
long long Plane::Axis::floor(double v) const { return whole(v) / size; }
long long Plane::Axis::end(double v) const { return whole(v + static_cast<double>(size)) / size; }

Plane::Plane(const Rect& bbox, const std::vector<Rect>* boxes) : bbox_(bbox), boxes_(boxes) {
    for (auto [axis, lo, hi] : {std::tuple{&x_, bbox.x0, bbox.x1}, std::tuple{&y_, bbox.y0, bbox.y1}}) {
        axis->size = cell_size(hi);
        // Only cells from the one of the page's start on are used (coordinates are clipped to
        // the page, negative ones to cell 0).
        axis->first = std::max(0LL, axis->floor(lo));
        axis->count = static_cast<int>(std::max(1LL, axis->end(hi) + 1 - axis->first));
    }
    cells_.resize(static_cast<std::size_t>(x_.count) * y_.count);
}

bool Plane::range(const Rect& area, int& gx0, int& gy0, int& gx1, int& gy1) const {
    if (area.x1 <= bbox_.x0 || bbox_.x1 <= area.x0 || area.y1 <= bbox_.y0 || bbox_.y1 <= area.y0)
        return false;
    const double x0 = std::max(bbox_.x0, area.x0), y0 = std::max(bbox_.y0, area.y0);
    const double x1 = std::min(bbox_.x1, area.x1), y1 = std::min(bbox_.y1, area.y1);
    auto clip = [](long long cell, const Axis& a) {
        return static_cast<int>(std::clamp(cell - a.first, 0LL, static_cast<long long>(a.count)));
    };
    gx0 = clip(x_.floor(x0), x_);
    gy0 = clip(y_.floor(y0), y_);
    gx1 = clip(x_.end(x1), x_);
    gy1 = clip(y_.end(y1), y_);
    return gx0 < gx1 && gy0 < gy1;
}

void Plane::add(int id) {
    if (static_cast<std::size_t>(id) >= alive_.size()) alive_.resize(id + 1, 0);
    int gx0, gy0, gx1, gy1;
    if (range((*boxes_)[id], gx0, gy0, gx1, gy1))
        for (int gy = gy0; gy < gy1; ++gy)
            for (int gx = gx0; gx < gx1; ++gx)
                cells_[static_cast<std::size_t>(gy) * x_.count + gx].push_back(id);
    seq_.push_back(id);
    alive_[id] = 1;
}

void Plane::remove(int id) {
    int gx0, gy0, gx1, gy1;
    if (range((*boxes_)[id], gx0, gy0, gx1, gy1)) {
        for (int gy = gy0; gy < gy1; ++gy) {
            for (int gx = gx0; gx < gx1; ++gx) {
                auto& cell = cells_[static_cast<std::size_t>(gy) * x_.count + gx];
                auto it = std::find(cell.begin(), cell.end(), id);
                if (it != cell.end()) cell.erase(it);
            }
        }
    }
    alive_[id] = 0;
}

}  // namespace layout
