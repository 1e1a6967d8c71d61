// One translation job: from the chosen PDF to the translated and the bilingual documents.
#pragma once

#include "need/tranpdf/types.h"
#include "platform/console.h"
#include "platform/settings.h"

#include <optional>
#include <string>

namespace need::tranpdf {

// Checks what every job needs once per process: the English word list can be read and is
// UTF-8 (its index is built in the background and waited for where a job first looks a word
// up). Throws when something is missing; the program cannot translate then.
void load_pipeline();
// Starts in the background what the first job will need and takes long to find or read: the
// word list, the Enchant dictionary check, the fallback fonts and the HTTP library. Their results and failures
// come out where the job asks for them, as if the work were done there.
void warm_up();

// Runs one job and reports on the console; every failure is caught and reported here. Returns
// "false" when the input or its working copy is missing or unreadable, otherwise no value.
std::optional<std::string> trans_pdf(platform::Console& console, const Corpus& corpus, const std::string& file_name,
                                     std::string translations = "bing", const std::string& key_id = "",
                                     const std::string& secret_id = "", double sleep_seconds = 0,
                                     const std::string& watermark = platform::settings().watermark,
                                     long long offset = 0, long long start_page = 0, long long end_page = 0,
                                     long long font_size = 9);

}  // namespace need::tranpdf
