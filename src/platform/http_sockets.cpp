#include "platform/http_sockets.h"

#include "platform/http.h"
#include "platform/http_curl.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>

namespace platform::http {
namespace {

template <typename T>
void set(CURL* easy, CURLoption option, T value) {
    if (curl().easy_setopt(easy, option, value) != CURLE_OK) throw Error("HTTP request could not be set up");
}

}  // namespace

void KeptSockets::watch(CURL* easy) {
    set(easy, CURLOPT_OPENSOCKETFUNCTION, &KeptSockets::open);
    set(easy, CURLOPT_OPENSOCKETDATA, static_cast<void*>(this));
    set(easy, CURLOPT_CLOSESOCKETFUNCTION, &KeptSockets::close);
    set(easy, CURLOPT_CLOSESOCKETDATA, static_cast<void*>(this));
}

void KeptSockets::shut_the_closed(CURLM* multi) {
    if (sockets_.empty()) return;
    std::vector<curl_waitfd> waits;
    for (curl_socket_t s : sockets_) waits.push_back(curl_waitfd{s, CURL_WAIT_POLLIN | CURL_WAIT_POLLPRI, 0});
    int ready = 0;
    if (curl().multi_wait(multi, waits.data(), static_cast<unsigned>(waits.size()), 0, &ready) != CURLM_OK) return;
    for (const curl_waitfd& w : waits) {
        if (w.revents == 0) continue;
#ifdef _WIN32
        ::shutdown(w.fd, SD_BOTH);
#else
        ::shutdown(w.fd, SHUT_RDWR);
#endif
        // What is still queued (a closing alert) would make the socket look alive; the socket
        // does not block, so this ends where the queue does.
        char unread[512];
        while (::recv(w.fd, unread, sizeof unread, 0) > 0) {
        }
    }
}

curl_socket_t KeptSockets::open(void* self, curlsocktype, curl_sockaddr* address) {
    const curl_socket_t s = ::socket(address->family, address->socktype, address->protocol);
    if (s != CURL_SOCKET_BAD) static_cast<KeptSockets*>(self)->sockets_.push_back(s);
    return s;
}

int KeptSockets::close(void* self, curl_socket_t socket) {
    auto& sockets = static_cast<KeptSockets*>(self)->sockets_;
    sockets.erase(std::remove(sockets.begin(), sockets.end(), socket), sockets.end());
#ifdef _WIN32
    return ::closesocket(socket);
#else
    return ::close(socket);
#endif
}

}  // namespace platform::http
