#include "pdf/drawings.h"

#include <memory>
#include <new>

namespace pdf {

bool PathItem::operator==(const PathItem& o) const {
    if (kind != o.kind) return false;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (p[i].x != o.p[i].x || p[i].y != o.p[i].y) return false;
    return true;
}

namespace {

bool same(fz_point a, fz_point b) { return a.x == b.x && a.y == b.y; }

enum class PaintKind { fill, stroke, both };

// What the device collects; MuPDF calls into it from inside its own error handling, so nothing
// here may throw past a callback: a failed allocation only marks the reading as failed.
struct Collector {
    std::vector<Path> paths;
    std::vector<PaintKind> kinds;  // parallel to paths
    Path current;
    fz_point point{};
    fz_matrix ctm = fz_identity;
    PaintKind painting = PaintKind::fill;
    int line_count = 0;  // consecutive lines since the last move or curve
    bool failed = false;

    bool add(const PathItem& item) noexcept {
        try {
            current.items.push_back(item);
            return true;
        } catch (...) {
            failed = true;
            return false;
        }
    }

    // Four consecutive lines of a stroked path that close on themselves become one quad item.
    void merge_quad() {
        auto& items = current.items;
        std::size_t n = items.size();
        if (!same(items[n - 1].p[1], items[n - 4].p[0])) return;
        line_count = 0;
        PathItem quad;
        quad.kind = PathItem::Kind::quad;
        quad.p = {items[n - 4].p[0], items[n - 1].p[0], items[n - 3].p[0], items[n - 2].p[0]};
        items[n - 4] = quad;
        items.resize(n - 3);
    }

    // Three consecutive lines closed into a figure become one rectangle item when they run
    // horizontal, vertical, horizontal (how MuPDF hands over a rectangle).
    void merge_rect() {
        line_count = 0;
        auto& items = current.items;
        std::size_t n = items.size();
        fz_point ll = items[n - 3].p[0], lr = items[n - 3].p[1];
        fz_point ur = items[n - 1].p[0], ul = items[n - 1].p[1];
        if (ll.y != lr.y || lr.x != ur.x || ur.y != ul.y) return;
        fz_rect r = fz_make_rect(ul.x, ul.y, ul.x, ul.y);
        r = fz_include_point_in_rect(r, ur);
        r = fz_include_point_in_rect(r, ll);
        r = fz_include_point_in_rect(r, lr);
        PathItem rect;
        rect.kind = PathItem::Kind::rect;
        rect.p = {fz_make_point(r.x0, r.y0), fz_make_point(r.x1, r.y1), fz_point{}, fz_point{}};
        items[n - 3] = rect;
        items.resize(n - 2);
    }

    // Ends the current path: a path with no items is dropped; a fill directly followed by a
    // stroke of the same items (or the other way round) is kept once.
    void finish(PaintKind kind) noexcept {
        try {
            if (current.items.empty()) return;
            if (!paths.empty()) {
                PaintKind prev = kinds.back();
                if (prev != PaintKind::both && prev != kind && paths.back().items == current.items) {
                    kinds.back() = PaintKind::both;
                    current.items.clear();
                    return;
                }
            }
            paths.push_back(std::move(current));
            kinds.push_back(kind);
        } catch (...) {
            failed = true;
        }
        current = Path{};
    }
};

struct TraceDevice {
    fz_device super;
    Collector* collector;
};

Collector& of(void* arg) { return *static_cast<TraceDevice*>(arg)->collector; }

void walk_moveto(fz_context*, void* arg, float x, float y) {
    Collector& c = of(arg);
    c.point = fz_transform_point(fz_make_point(x, y), c.ctm);
    c.line_count = 0;
}

void walk_lineto(fz_context*, void* arg, float x, float y) {
    Collector& c = of(arg);
    fz_point p = fz_transform_point(fz_make_point(x, y), c.ctm);
    PathItem item;
    item.kind = PathItem::Kind::line;
    item.p = {c.point, p, fz_point{}, fz_point{}};
    c.point = p;
    if (!c.add(item)) return;
    if (++c.line_count == 4 && c.painting != PaintKind::fill) c.merge_quad();
}

void walk_curveto(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3,
                  float y3) {
    Collector& c = of(arg);
    c.line_count = 0;
    PathItem item;
    item.kind = PathItem::Kind::curve;
    item.p = {c.point, fz_transform_point(fz_make_point(x1, y1), c.ctm),
              fz_transform_point(fz_make_point(x2, y2), c.ctm),
              fz_transform_point(fz_make_point(x3, y3), c.ctm)};
    c.add(item);
    c.point = item.p[3];
}

void walk_closepath(fz_context*, void* arg) {
    Collector& c = of(arg);
    if (c.line_count == 3 && !c.failed) c.merge_rect();
    c.line_count = 0;
}

// Only the four basic callbacks: MuPDF then hands rectangles over as a move, three lines and a
// close, which become one rectangle item again.
const fz_path_walker trace_walker = {walk_moveto, walk_lineto, walk_curveto, walk_closepath,
                                     nullptr,     nullptr,     nullptr,      nullptr};

void trace(fz_context* ctx, fz_device* dev, const fz_path* path, fz_matrix ctm, PaintKind kind) {
    Collector& c = *reinterpret_cast<TraceDevice*>(dev)->collector;
    if (c.failed) return;
    c.current = Path{};
    c.ctm = ctm;
    c.painting = kind;
    c.line_count = 0;
    c.point = fz_make_point(0, 0);
    fz_walk_path(ctx, path, &trace_walker, dev);
    c.finish(kind);
}

void fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm,
               fz_colorspace*, const float*, float, fz_color_params) {
    trace(ctx, dev, path, ctm, PaintKind::fill);
}

void stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state*,
                 fz_matrix ctm, fz_colorspace*, const float*, float, fz_color_params) {
    trace(ctx, dev, path, ctm, PaintKind::stroke);
}

struct DeviceDrop {
    fz_context* ctx;
    void operator()(fz_device* d) const { fz_drop_device(ctx, d); }
};

}  // namespace

struct DrawingsReader::State {
    fz_context* ctx;
    Collector collector;
    std::unique_ptr<fz_device, DeviceDrop> dev;
};

DrawingsReader::DrawingsReader(fz_context* ctx) : state_(std::make_unique<State>(State{ctx, {}, {nullptr, DeviceDrop{ctx}}})) {
    TraceDevice* raw = nullptr;
    guarded(ctx, [&] { raw = fz_new_derived_device(ctx, TraceDevice); });
    state_->dev.reset(&raw->super);
    raw->collector = &state_->collector;
    raw->super.fill_path = fill_path;
    raw->super.stroke_path = stroke_path;
}

DrawingsReader::~DrawingsReader() = default;

fz_device* DrawingsReader::device() const { return state_->dev.get(); }

std::vector<Path> DrawingsReader::result() {
    if (state_->collector.failed) throw std::bad_alloc();
    return std::move(state_->collector.paths);
}

std::vector<Path> drawings(const Page& page) {
    DrawingsReader reader(page.ctx());
    page.run(reader.device());
    return reader.result();
}

}  // namespace pdf
