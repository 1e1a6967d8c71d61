#include "need/tranpdf/generated_name.h"

#include "need/tranpdf/paths.h"
#include "platform/clock.h"
#include "platform/files.h"

#include <cmath>
#include <stdexcept>

namespace need::tranpdf {

std::string generated_name(const std::string& folder, const std::vector<std::string>& prefixes) {
    // A clash needs the same second and the same draw; many in a row means something is wrong.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const auto seconds = static_cast<long long>(std::floor(platform::now_seconds()));
        const std::string name =
            std::to_string(seconds) + std::to_string(platform::random_int(100, 100000)) + ".pdf";
        bool taken = false;
        for (const auto& prefix : prefixes) taken = taken || platform::path_exists(join_path(folder, prefix + name));
        if (!taken) return name;
    }
    throw std::runtime_error("no free generated file name in " + folder);
}

}  // namespace need::tranpdf
