// Boxes of the layout analysis, in PDF coordinates (origin bottom left, y up), with the overlap
// and distance measures its grouping steps use.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace layout {

struct Rect {
    double x0 = std::numeric_limits<double>::infinity();
    double y0 = std::numeric_limits<double>::infinity();
    double x1 = -std::numeric_limits<double>::infinity();
    double y1 = -std::numeric_limits<double>::infinity();

    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    bool empty() const { return width() <= 0 || height() <= 0; }

    void include(const Rect& o) {
        x0 = std::min(x0, o.x0);
        y0 = std::min(y0, o.y0);
        x1 = std::max(x1, o.x1);
        y1 = std::max(y1, o.y1);
    }

    bool hoverlaps(const Rect& o) const { return o.x0 <= x1 && x0 <= o.x1; }
    bool voverlaps(const Rect& o) const { return o.y0 <= y1 && y0 <= o.y1; }
    double hdistance(const Rect& o) const {
        return hoverlaps(o) ? 0 : std::min(std::fabs(x0 - o.x1), std::fabs(x1 - o.x0));
    }
    double voverlap(const Rect& o) const {
        return voverlaps(o) ? std::min(std::fabs(y0 - o.y1), std::fabs(y1 - o.y0)) : 0;
    }
};

inline Rect united(const Rect& a, const Rect& b) {
    Rect r = a;
    r.include(b);
    return r;
}

}  // namespace layout
