#include "need/tranpdf/final_request.h"

#include "platform/http.h"
#include "platform/settings.h"

namespace need::tranpdf {

void send_final_request() {
    platform::http::Request request;
    request.url = platform::settings().download_site;
    request.headers = {{"User-Agent", "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:23.0) Gecko/20100101 Firefox/23.0"}};
    request.connect_timeout = 5;
    request.read_timeout = 5;
    request.discard_body = true;
    try {
        platform::http::send(request);
    } catch (const platform::http::Error&) {
        // Unreachable site, time-out: the job's results stand.
    }
}

}  // namespace need::tranpdf
