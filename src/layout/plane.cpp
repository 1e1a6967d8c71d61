#include "layout/plane.h"

#include <algorithm>

namespace layout {
namespace {

constexpr int grid = 50;

// The cells a coordinate range spans, counted the way the grid was laid out: from the cell of
// the truncated start up to (not including) the cell one grid step past the end.
int cell_floor(double v) { return static_cast<int>(v) / grid; }
int cell_end(double v) { return static_cast<int>(v + grid) / grid; }

}  // namespace

Plane::Plane(const Rect& bbox, const std::vector<Rect>* boxes) : bbox_(bbox), boxes_(boxes) {
    cols_ = std::max(1, cell_end(bbox.x1) + 1);
    rows_ = std::max(1, cell_end(bbox.y1) + 1);
    cells_.resize(static_cast<std::size_t>(cols_) * rows_);
}

bool Plane::range(const Rect& area, int& gx0, int& gy0, int& gx1, int& gy1) const {
    if (area.x1 <= bbox_.x0 || bbox_.x1 <= area.x0 || area.y1 <= bbox_.y0 || bbox_.y1 <= area.y0)
        return false;
    double x0 = std::max(bbox_.x0, area.x0), y0 = std::max(bbox_.y0, area.y0);
    double x1 = std::min(bbox_.x1, area.x1), y1 = std::min(bbox_.y1, area.y1);
    gx0 = std::max(0, cell_floor(x0));
    gy0 = std::max(0, cell_floor(y0));
    gx1 = std::min(cols_, cell_end(x1));
    gy1 = std::min(rows_, cell_end(y1));
    return gx0 < gx1 && gy0 < gy1;
}

void Plane::add(int id) {
    if (static_cast<std::size_t>(id) >= alive_.size()) alive_.resize(id + 1, 0);
    int gx0, gy0, gx1, gy1;
    if (range((*boxes_)[id], gx0, gy0, gx1, gy1))
        for (int gy = gy0; gy < gy1; ++gy)
            for (int gx = gx0; gx < gx1; ++gx)
                cells_[static_cast<std::size_t>(gy) * cols_ + gx].push_back(id);
    seq_.push_back(id);
    alive_[id] = 1;
}

void Plane::remove(int id) {
    int gx0, gy0, gx1, gy1;
    if (range((*boxes_)[id], gx0, gy0, gx1, gy1)) {
        for (int gy = gy0; gy < gy1; ++gy) {
            for (int gx = gx0; gx < gx1; ++gx) {
                auto& cell = cells_[static_cast<std::size_t>(gy) * cols_ + gx];
                auto it = std::find(cell.begin(), cell.end(), id);
                if (it != cell.end()) cell.erase(it);
            }
        }
    }
    alive_[id] = 0;
}

}  // namespace layout
