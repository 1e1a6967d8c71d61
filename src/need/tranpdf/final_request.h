// The request to the download site after every finished job.
#pragma once

namespace need::tranpdf {

// One GET of the download site (a setting) with only a User-Agent header and 5-second connect
// and read time-outs; the reply is dropped after its headers. Its failure is not the user's
// concern (the documents are written by then), so nothing is thrown and nothing is printed,
// except that Ctrl+C still reaches the caller as platform::Interrupted.
void send_final_request();

}  // namespace need::tranpdf
