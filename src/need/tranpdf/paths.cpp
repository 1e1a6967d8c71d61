#include "need/tranpdf/paths.h"

namespace need::tranpdf {

SplitPath split_path(const std::string& path) {
    const auto cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return {"", path};
    // "/paper.pdf" lies in the root folder, not in the working directory.
    return {path.substr(0, cut == 0 ? 1 : cut), path.substr(cut + 1)};
}

std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    if (last == '/' || last == '\\') return folder + name;
#ifdef _WIN32
    return folder + "\\" + name;  // Windows' own separator, as the path the user chose has
#else
    return folder + "/" + name;
#endif
}

}  // namespace need::tranpdf
