// The spelling dictionary on Windows, where the program ships without Enchant and its GLib: a job
// checks that the dictionary's Hunspell files (TAG.dic and TAG.aff, the files Enchant would open)
// are in the "dictionaries" folder beside velmo.exe.
#ifdef _WIN32
#include "need/tranpdf/dictionary.h"
#include "platform/files.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace need::tranpdf {

void look_up_dictionary(const std::string& tag) {
    // A tag names a file in the folder, never a path.
    if (tag.empty() || tag.find_first_of("/\\:") != std::string::npos || tag.find("..") != std::string::npos)
        throw std::runtime_error("dictionary not available");
    const auto folder = platform::program_folder() / "dictionaries";
    const std::u8string name(tag.begin(), tag.end());
    std::error_code ec;
    for (const char8_t* ext : {u8".dic", u8".aff"}) {
        if (!std::filesystem::is_regular_file(folder / (name + ext), ec))
            throw std::runtime_error("dictionary not available");
    }
}

}  // namespace need::tranpdf
#endif
