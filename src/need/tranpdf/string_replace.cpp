#include "need/tranpdf/string_replace.h"

#include "need/tranpdf/replace_template.h"
#include "text/utf8.h"

#include <unicode/uchar.h>

namespace need::tranpdf {
namespace {

// Simple lower-case mapping, one code point for one, so positions in the lowered text are
// positions in the original.
std::u32string lowered(const std::u32string& s) {
    std::u32string out(s.size(), U'\0');
    for (std::size_t i = 0; i < s.size(); ++i) out[i] = static_cast<char32_t>(u_tolower(static_cast<UChar32>(s[i])));
    return out;
}

// An empty term matches before every character and after the last one.
std::u32string insert_everywhere(const std::u32string& s, const ReplaceTemplate& target) {
    std::u32string out;
    for (char32_t c : s) {
        target.expand_into(out, {});
        out += c;
    }
    target.expand_into(out, {});
    return out;
}

}  // namespace

std::string string_replace(const Corpus& corpus, const std::string& text) {
    if (corpus.empty()) return text;
    std::u32string s = text::to_u32(text);
    std::u32string folded = lowered(s);
    // The map is ordered by UTF-8 bytes, which is code-point order.
    for (const auto& [source, target_text] : corpus) {
        const ReplaceTemplate target(text::to_u32(target_text));  // checked even when the term is absent
        const std::u32string term = lowered(text::to_u32(source));
        if (term.empty()) {
            s = insert_everywhere(s, target);
            folded = lowered(s);
            continue;
        }
        std::size_t pos = folded.find(term);
        if (pos == std::u32string::npos) continue;
        std::u32string out;
        std::size_t done = 0;
        while (pos != std::u32string::npos) {
            out.append(s, done, pos - done);
            target.expand_into(out, std::u32string_view(s).substr(pos, term.size()));
            done = pos + term.size();
            pos = folded.find(term, done);
        }
        out.append(s, done);
        s = std::move(out);
        folded = lowered(s);
    }
    return text::to_utf8(s);
}

}  // namespace need::tranpdf
