#include "platform/dialog.h"

#include "platform/wide_text.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <commdlg.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace platform {
namespace {

#ifdef _WIN32
std::string windows_dialog(const std::string& title, const std::string& label, const std::string& pattern) {
    // A hidden top-level window owns the modal dialog, so it comes to the front over the console.
    HWND owner = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (owner) ShowWindow(owner, SW_HIDE);
    std::wstring filter = widen(label) + L'\0' + widen(pattern) + L'\0' + L'\0';
    std::wstring wtitle = widen(title);
    std::vector<wchar_t> buffer(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrTitle = wtitle.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    std::string chosen;
    if (GetOpenFileNameW(&ofn)) chosen = narrow(buffer.data());
    if (owner) DestroyWindow(owner);
    return chosen;
}
#else
bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string p = path;
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string dir = p.substr(start, end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

bool desktop_session() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return ((x && *x) || (w && *w)) && on_path("zenity");
}

// Runs zenity without a shell and reads the chosen path from its output.
std::string zenity_dialog(const std::string& title, const std::string& label, const std::string& pattern) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("cannot start the file dialog");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<std::string> args = {"zenity", "--file-selection", "--title=" + title,
                                     "--file-filter=" + label + " | " + pattern};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start the file dialog");
    }
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // zenity exits 1 on cancel; anything but a clean 0 counts as no choice.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}
#endif

}  // namespace

std::string open_file_dialog(Console& console, const std::string& title, const std::string& filter_label,
                             const std::string& filter_pattern) {
#ifdef _WIN32
    (void)console;
    return windows_dialog(title, filter_label, filter_pattern);
#else
    if (desktop_session()) return zenity_dialog(title, filter_label, filter_pattern);
    console.write_line(title);
    return console.read_line("");
#endif
}

}  // namespace platform
