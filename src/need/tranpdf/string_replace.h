// Applies the user's corpus to a text before it is translated.
#pragma once

#include "need/tranpdf/types.h"

#include <string>

namespace need::tranpdf {

// Replaces every source term of the corpus, found in any letter case, by its target term (a
// replacement template), term by term in code-point order of the source terms. Throws
// TemplateError (need/tranpdf/replace_template.h) when a target term is not a valid template.
std::string string_replace(const Corpus& corpus, const std::string& text);

}  // namespace need::tranpdf
