// A corpus target term read as a replacement template: backslash escapes, octal codes and \g<0>
// for the matched occurrence, with the same rules and the same invalid cases as Python's re.sub.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace need::tranpdf {

// A target term that is not a valid template.
struct TemplateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ReplaceTemplate {
public:
    // Reads a template given as code points; throws TemplateError when it is invalid.
    explicit ReplaceTemplate(std::u32string_view source);
    // Appends the replacement of one occurrence, `match` being the occurrence as it stands.
    void expand_into(std::u32string& out, std::u32string_view match) const;

private:
    // A literal run, or (when `whole_match`) the matched occurrence.
    struct Piece {
        std::u32string literal;
        bool whole_match = false;
    };
    std::vector<Piece> pieces_;
};

}  // namespace need::tranpdf
