#include "need/tranpdf/progress.h"

#include "text/pyformat.h"

#include <string>

namespace need::tranpdf {

void print_progress(platform::Console& console, std::string_view label, long long done, long long total) {
    std::string line = "\r";
    line += label;
    line += text::format_fixed0(static_cast<double>(done) * 100.0 / static_cast<double>(total));
    line += "%";
    console.write(line);
    console.flush();
}

}  // namespace need::tranpdf
