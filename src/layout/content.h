// Reading a page's content stream into operands and operators, with numbers kept exactly as
// written (the positions of characters are computed from them in double precision).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace layout {

// One object of a content stream.
struct Operand {
    enum class Kind : unsigned char { number, name, string, array, dict, boolean, keyword, image };
    Kind kind = Kind::number;
    double number = 0;
    std::string text;               // name, string bytes or keyword
    std::vector<Operand> items;     // array elements (dictionaries and procedures too)
};

// Splits content into objects: operands, and operators as keyword objects. Arrays, dictionaries
// and procedures come whole; an inline image comes as one image object followed by its "EI".
class ContentReader {
public:
    explicit ContentReader(std::string_view data) : s_(data) {}
    // The next top-level object; false at the end of the content.
    bool next(Operand& out);

private:
    enum class Token { none, object, array_begin, array_end, dict_begin, dict_end, proc_begin, proc_end };
    Token token(Operand& out);
    void skip_inline_image();

    struct Open {
        Token kind;
        Operand value;
    };

    std::string_view s_;
    std::size_t i_ = 0;
    std::vector<Open> open_;  // containers around the current object
    bool pending_ei_ = false;
};

}  // namespace layout
