// Number formatting as the program prints numbers: Python's "%g", "%.f" and float repr.
#pragma once

#include <string>

namespace text {

// "%g": six significant digits, trailing zeros dropped, exponent form outside 1e-4 .. 1e6.
std::string format_g(double value);
// "%.f": no decimals, an exact half going to the even neighbour (12.5 -> "12", 37.5 -> "38").
std::string format_fixed0(double value);
// The shortest text that reads back as the same double: "1.0", "0.5", "1e-05", "1e+16", "inf", "nan".
std::string float_repr(double value);

}  // namespace text
