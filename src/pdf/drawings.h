// The vector drawings of a page as paths of items, read the way the PyMuPDF line-art reader
// of the same MuPDF release reads them (so that the vertical rules agree with it).
#pragma once

#include "pdf/document.h"

#include <array>
#include <memory>
#include <vector>

namespace pdf {

// One item of a path, in page coordinates (unrotated page, origin top left, y down).
struct PathItem {
    enum class Kind : unsigned char { line, curve, rect, quad };
    Kind kind = Kind::line;
    // line: from p[0] to p[1]; curve: p[0] start, p[1] and p[2] control points, p[3] end;
    // rect: p[0] top left, p[1] bottom right; quad: upper left, upper right, lower left, lower right.
    std::array<fz_point, 4> p{};

    bool operator==(const PathItem& o) const;
};

// A filled or stroked path (a path both filled and stroked with the same items is one path).
struct Path {
    std::vector<PathItem> items;
};

// The page's paths in drawing order; throws Error when MuPDF cannot run the page.
std::vector<Path> drawings(const Page& page);

// Collects the paths of whatever is run into its device (unrotated page coordinates are the
// caller's to set up), for reading several things from one run of a page.
class DrawingsReader {
public:
    explicit DrawingsReader(fz_context* ctx);
    ~DrawingsReader();
    DrawingsReader(const DrawingsReader&) = delete;
    DrawingsReader& operator=(const DrawingsReader&) = delete;
    fz_device* device() const;
    // The paths, once the run has ended; throws std::bad_alloc when collecting ran out of memory.
    std::vector<Path> result();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pdf
