// The job's file names: a path split into folder and file name, and joined back.
#pragma once

#include <string>

namespace need::tranpdf {

struct SplitPath {
    std::string folder;  // empty: the working directory
    std::string name;
};

// Splits at the last forward or backward slash; a path without one has an empty folder.
SplitPath split_path(const std::string& path);
// The folder joined with a file name by the system's separator, or the file name alone when the
// folder is empty.
std::string join_path(const std::string& folder, const std::string& name);

}  // namespace need::tranpdf
