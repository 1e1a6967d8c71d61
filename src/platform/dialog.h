// The file-open dialog: the desktop's own where there is one, otherwise a prompt on the console.
#pragma once

#include "platform/console.h"

#include <string>

namespace platform {

// Asks for one file with a title and one file-type filter (a label and a pattern such as "*.pdf").
// Returns the chosen path, or an empty text when the user cancels. Windows: the system dialog
// from a hidden owner window. Linux: zenity when a desktop session is there; otherwise the title
// is printed on the console and the path read as a line (an empty line cancels).
std::string open_file_dialog(Console& console, const std::string& title, const std::string& filter_label,
                             const std::string& filter_pattern);

}  // namespace platform
