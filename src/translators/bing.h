// Our client of the Bing web translator (China host): any language into Simplified Chinese.
#pragma once

#include <string>

namespace translators {

// Translates `text` into Simplified Chinese, the source language detected by the service;
// pauses `sleep_seconds` after each request. A blank text gives "" without a request; a text
// over the service's limit goes in pieces whose translations are joined. Throws on failure.
std::string bing(const std::string& text, double sleep_seconds = 0);

}  // namespace translators
