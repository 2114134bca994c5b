// Decimal numbers with a point, read the same whatever locale the process has set.
// May use: the standard library only.
#ifndef SPURGEAR_DECIMAL_NUMBER_H
#define SPURGEAR_DECIMAL_NUMBER_H

#include <string_view>

namespace spurgear {

enum class DecimalStatus { OK, NOT_A_NUMBER, TOO_LARGE };

struct DecimalNumber {
    DecimalStatus status = DecimalStatus::NOT_A_NUMBER;
    double value = 0.0;  // for OK: the double nearest the text
};

// The whole text as a decimal number: an optional sign, digits with at most
// one point ("12.5", ".5", "5."), an optional exponent ("2e-3", "1E+6").
// The point is always '.', never the locale's separator: the plug-in's
// texts are a file format, and a designer types the same number in any
// locale. No blanks, no hexadecimal, "inf" or "nan". A number beyond the
// largest double is TOO_LARGE; one too small for the smallest reads as a
// zero of its sign.
DecimalNumber read_decimal_number(std::string_view text);

}  // namespace spurgear

#endif
