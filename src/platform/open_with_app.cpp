#include "platform/open_with_app.h"

#include "platform/wide_text.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <spawn.h>
#include <sys/types.h>
extern char** environ;
#endif

namespace platform {
namespace {

const std::function<void(const std::string&)>* g_override = nullptr;

#ifdef _WIN32
void start_app(const std::string& path) {
    const std::wstring wide = widen(path);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) throw std::runtime_error("no application could open " + path);
}
#else
void start_app(const std::string& path) {
    // Arguments go to xdg-open as they are, without a shell. The child is not waited for: the
    // program ends a few seconds after every use, and the system reaps it then.
    std::string program = "xdg-open";
    std::string argument = path;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0)
        throw std::runtime_error("cannot start xdg-open for " + path + ": " + std::generic_category().message(rc));
}
#endif

}  // namespace

void open_with_app(const std::string& path) {
    if (g_override) return (*g_override)(path);
    std::error_code ec;
    const std::u8string u8(path.begin(), path.end());
    if (!std::filesystem::exists(std::filesystem::path(u8), ec))
        throw std::runtime_error("no such file: " + path);
    start_app(path);
}

ScopedAppOpener::ScopedAppOpener(std::function<void(const std::string&)> opener)
    : opener_(std::move(opener)), previous_(g_override) {
    g_override = &opener_;
}

ScopedAppOpener::~ScopedAppOpener() { g_override = previous_; }

}  // namespace platform
