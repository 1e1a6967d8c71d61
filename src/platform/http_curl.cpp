#include "platform/http_curl.h"

#include "platform/http.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <string>

namespace platform::http {
namespace {

#ifdef _WIN32

CurlLibrary open_library() {
    CurlLibrary lib{};
#define VELMO_CURL_BIND(name) lib.name = &::curl_##name;
    VELMO_CURL_FUNCTIONS(VELMO_CURL_BIND)
#undef VELMO_CURL_BIND
    return lib;
}

#else

template <typename F>
void bind(void* handle, F& slot, const char* name) {
    slot = reinterpret_cast<F>(dlsym(handle, name));
    if (!slot) throw Error(std::string("HTTP library lacks ") + name);
}

CurlLibrary open_library() {
    // Never closed: the library stays for the process, as a linked one would.
    void* handle = dlopen(VELMO_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw Error(std::string("HTTP library could not be loaded: ") + (why ? why : VELMO_CURL_SONAME));
    }
    CurlLibrary lib{};
#define VELMO_CURL_BIND(name) bind(handle, lib.name, "curl_" #name);
    VELMO_CURL_FUNCTIONS(VELMO_CURL_BIND)
#undef VELMO_CURL_BIND
    return lib;
}

#endif

}  // namespace

const CurlLibrary& curl() {
    static const CurlLibrary lib = open_library();
    return lib;
}

}  // namespace platform::http
