// Numbers as the part's texts and the run's report lines write them: std::to_chars, which no locale touches.
#include "host/number_text.h"

#include <charconv>

namespace {

// std::to_chars with a precision writes as printf does in the "C" locale,
// rounding the exact binary value to nearest with ties to even, as glibc's
// "%f" and "%g" do. It reads no locale and keeps no state, so the host's
// setlocale (or another thread's) cannot change a byte of it. The buffers
// hold the longest text of any double, so it never runs out of room; an
// empty text is what that would leave.
void write_number(char *text, int size, double value, std::chars_format format)
{
    const std::to_chars_result written = std::to_chars(text, text + size - 1, value, format, 6);
    *(written.ec == std::errc() ? written.ptr : text) = '\0';
}

}  // namespace

SixDecimalText six_decimal_text(double value)
{
    SixDecimalText number;
    write_number(number.text, SIX_DECIMAL_TEXT_SIZE, value, std::chars_format::fixed);
    return number;
}

SixDigitText six_digit_text(double value)
{
    SixDigitText number;
    write_number(number.text, SIX_DIGIT_TEXT_SIZE, value, std::chars_format::general);
    return number;
}

bool text_reads_zero(const SixDecimalText &number)
{
    bool has_digit = false;
    for (const char *c = number.text; *c != '\0'; ++c) {
        if (*c >= '1' && *c <= '9') return false;
        if (*c == '0') has_digit = true;
    }
    return has_digit;
}
