// What a Bing translator page gives the next translation request.
#pragma once

#include <string>

namespace translators {

struct BingPageParams {
    std::string ig;     // the page's IG
    std::string iid;    // data-iid of the translation output element
    std::string key;    // first value of the abuse-prevention array, as text
    std::string token;  // second value of the abuse-prevention array
};

// Reads IG, IID, key and token from the HTML of the translator page (newer and older page
// layouts); throws translators::Error when one of them is missing.
BingPageParams read_bing_page(const std::string& html);

}  // namespace translators
