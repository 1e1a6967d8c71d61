// The sockets of the connections that libcurl keeps open for one thread. libcurl 7.88 takes an
// idle TLS connection on which the server has already sent its closing alert for a live one, and
// a request sent over it is lost. An idle HTTP connection has nothing to say, so one with anything
// to read is over: it is shut before the next request, and libcurl then sees it closed and
// replaces it with a new one.
#pragma once

#include <curl/curl.h>

#include <vector>

namespace platform::http {

class KeptSockets {
public:
    KeptSockets() = default;
    KeptSockets(const KeptSockets&) = delete;
    KeptSockets& operator=(const KeptSockets&) = delete;

    // Makes libcurl open and close the sockets of `easy`'s connections through this object; it
    // must outlive every connection opened so.
    void watch(CURL* easy);
    // Shuts every socket that has something to read; call it while no transfer runs.
    void shut_the_closed(CURLM* multi);

private:
    static curl_socket_t open(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int close(void* self, curl_socket_t socket);

    std::vector<curl_socket_t> sockets_;
};

}  // namespace platform::http
