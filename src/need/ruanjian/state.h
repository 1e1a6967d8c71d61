// What the front end holds for the whole run: the corpus, its key id, the configuration values
// and the files they come from.
#pragma once

#include "need/tranpdf/types.h"

#include <filesystem>
#include <optional>
#include <string>

namespace need::ruanjian {

struct State {
    // Files in the working folder.
    std::filesystem::path config_file = "velmo.txt";
    std::filesystem::path corpus_file = "corpus";

    // The user's term pairs and the key id of the remote corpus they came from ("" for none).
    tranpdf::Corpus corpus;
    std::string corpus_id;

    // Configuration; the three without a default stay empty until the file has been read.
    std::optional<std::string> translation;   // engine name as configured
    std::optional<double> sleep_seconds;      // pause before or after each request
    std::optional<long long> offset;          // points added to each page's right side
    long long font_size = 9;
    long long split_page = 0;                 // greater than 0: ask for the page range
    std::string qq_key, qq_secret, baidu_key, baidu_secret, deepl_key;

    // The credentials that every job receives, chosen by the engine name.
    std::string key_id, secret_id;
};

}  // namespace need::ruanjian
