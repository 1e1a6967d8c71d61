// A set of boxes on the page that finds those in an area quickly: a grid of 50-point cells
// (larger ones on a page too large for 512 of them, so the grid stays small whatever the page
// claims its size is). Objects are numbers into the caller's list of boxes; the order in which
// they are found (cells row by row, then the order they were placed) is part of what the
// grouping steps decide.
#pragma once

#include "layout/geometry.h"

#include <vector>

namespace layout {

class Plane {
public:
    // A plane over the page's box; `boxes` holds the box of every object number.
    Plane(const Rect& bbox, const std::vector<Rect>* boxes);

    // Places an object (a box wholly outside the page is never found by area).
    void add(int id);
    // Takes an object off the plane.
    void remove(int id);
    // Calls visit(id) for each object whose box overlaps the area (touching edges do not),
    // in the plane's order; visit returns false to stop.
    template <class Visit>
    void find(const Rect& area, Visit&& visit);
    // The objects on the plane in the order they were placed.
    template <class Visit>
    void each(Visit&& visit) const;

private:
    // One direction of the grid: cell size, and the cells in use from cell `first` on.
    struct Axis {
        long long size = 50;
        long long first = 0;
        int count = 1;
        long long floor(double v) const;
        long long end(double v) const;
    };

    bool range(const Rect& area, int& gx0, int& gy0, int& gx1, int& gy1) const;

    Rect bbox_;
    const std::vector<Rect>* boxes_;
    Axis x_;
    Axis y_;
    std::vector<std::vector<int>> cells_;
    std::vector<int> seq_;
    std::vector<char> alive_;
    std::vector<unsigned> seen_;
    unsigned stamp_ = 0;
};

template <class Visit>
void Plane::find(const Rect& area, Visit&& visit) {
    int gx0, gy0, gx1, gy1;
    if (!range(area, gx0, gy0, gx1, gy1)) return;
    if (seen_.size() < alive_.size()) seen_.resize(alive_.size(), 0);
    ++stamp_;
    for (int gy = gy0; gy < gy1; ++gy) {
        for (int gx = gx0; gx < gx1; ++gx) {
            for (int id : cells_[static_cast<std::size_t>(gy) * x_.count + gx]) {
                if (seen_[id] == stamp_) continue;
                seen_[id] = stamp_;
                const Rect& r = (*boxes_)[id];
                if (r.x1 <= area.x0 || area.x1 <= r.x0 || r.y1 <= area.y0 || area.y1 <= r.y0)
                    continue;
                if (!visit(id)) return;
            }
        }
    }
}

template <class Visit>
void Plane::each(Visit&& visit) const {
    for (int id : seq_)
        if (alive_[id]) visit(id);
}

}  // namespace layout
