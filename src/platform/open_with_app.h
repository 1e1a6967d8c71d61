// Opening a file with the application the desktop associates with it, without waiting for it.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Starts the file's application (xdg-open on Linux, the shell's "open" verb on Windows) and
// returns at once. Throws std::runtime_error when the file does not exist or the application
// cannot be started.
void open_with_app(const std::string& path);

// Replaces open_with_app for the lifetime of the guard (tests record the calls or fail them).
class ScopedAppOpener {
public:
    explicit ScopedAppOpener(std::function<void(const std::string&)> opener);
    ~ScopedAppOpener();
    ScopedAppOpener(const ScopedAppOpener&) = delete;
    ScopedAppOpener& operator=(const ScopedAppOpener&) = delete;

private:
    std::function<void(const std::string&)> opener_;
    const std::function<void(const std::string&)>* previous_;
};

}  // namespace platform
