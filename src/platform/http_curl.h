// libcurl's functions, as this program calls them. On Linux the library is opened when it is
// first needed instead of by the loader at start: it brings some thirty libraries (TLS,
// Kerberos, LDAP, SSH, ...) whose loading took about 7 ms of every start, and opened from the
// warm-up thread it is ready before the first request. On Windows it is linked in (statically)
// and the table points at it.
#pragma once

#include <curl/curl.h>

namespace platform::http {

#define VELMO_CURL_FUNCTIONS(X)                                                                  \
    X(global_init) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo) X(easy_strerror) \
    X(multi_init) X(multi_cleanup) X(multi_setopt) X(multi_add_handle) X(multi_remove_handle)   \
    X(multi_perform) X(multi_poll) X(multi_wait) X(multi_info_read) X(slist_append)             \
    X(slist_free_all) X(url) X(url_cleanup) X(url_get) X(url_set) X(free)

struct CurlLibrary {
#define VELMO_CURL_MEMBER(name) decltype(&::curl_##name) name;
    VELMO_CURL_FUNCTIONS(VELMO_CURL_MEMBER)
#undef VELMO_CURL_MEMBER
};

// The library, opened at the first call (a thread that comes while another opens it waits);
// throws Error when it cannot be opened, and the next call tries again.
const CurlLibrary& curl();

}  // namespace platform::http
