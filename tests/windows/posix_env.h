// setenv and unsetenv for the shared tests when they run on Windows, where the C library has
// neither. Values are UTF-8 like every text in the program, so they go in through the wide API.
#pragma once

#ifdef _WIN32
#include <winsock2.h>  // before windows.h, for the tests that use sockets

#include "platform/wide_text.h"

#include <cstdlib>
#include <string>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && _wgetenv(platform::widen(name).c_str())) return 0;
    return _wputenv_s(platform::widen(name).c_str(), platform::widen(value).c_str()) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) { return _wputenv_s(platform::widen(name).c_str(), L"") == 0 ? 0 : -1; }
#endif
