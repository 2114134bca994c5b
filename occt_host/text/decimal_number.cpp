// Decimal numbers with a point: std::from_chars, which reads no locale.
#include "text/decimal_number.h"

#include <charconv>
#include <system_error>

#include "text/ascii.h"

namespace spurgear {

namespace {

// Whether a number that std::from_chars found out of a double's range lies
// beyond the largest double rather than below the smallest: whether its
// first non-zero digit, moved by the exponent, stands at 10^0 or above.
bool beyond_largest(std::string_view unsigned_text)
{
    const size_t exponent_mark = unsigned_text.find_first_of("eE");
    const std::string_view mantissa = unsigned_text.substr(0, exponent_mark);
    const size_t point = mantissa.find('.');
    const long long integer_digits = static_cast<long long>(point == std::string_view::npos ? mantissa.size() : point);
    // The power of ten of the first non-zero digit (out of range means there is one).
    long long first_place = 0;
    for (size_t i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] == '.' || mantissa[i] == '0') continue;
        const long long at = static_cast<long long>(i);
        first_place = at < integer_digits ? integer_digits - 1 - at : integer_digits - at;
        break;
    }
    if (exponent_mark == std::string_view::npos) return first_place >= 0;
    std::string_view exponent = unsigned_text.substr(exponent_mark + 1);
    const bool negative = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.remove_prefix(1);
    long long power = 0;
    const std::from_chars_result read = std::from_chars(exponent.data(), exponent.data() + exponent.size(), power);
    // An exponent beyond a long long decides by its sign alone.
    if (read.ec != std::errc()) return !negative;
    // first_place is bounded by the text's length; power is not: compare without adding to it.
    return negative ? first_place >= power : power >= -first_place;
}

}  // namespace

DecimalNumber read_decimal_number(std::string_view text)
{
    DecimalNumber number;
    // from_chars takes a '-' but not a '+'; a '+' is as good a sign as none.
    std::string_view unsigned_text = text;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) unsigned_text.remove_prefix(1);
    // A digit or a point first: "inf", "nan", blanks and a second sign are no lengths.
    if (unsigned_text.empty() || !(is_ascii_digit(unsigned_text[0]) || unsigned_text[0] == '.')) return number;
    const char *first = unsigned_text.data(), *last = first + unsigned_text.size();
    double value = 0.0;
    // General format: fixed or scientific, never hexadecimal ("0x10" stops at the x).
    const std::from_chars_result read = std::from_chars(first, last, value, std::chars_format::general);
    if (read.ptr != last) return number;
    if (read.ec == std::errc::result_out_of_range) {
        if (beyond_largest(unsigned_text)) {
            number.status = DecimalStatus::TOO_LARGE;
            return number;
        }
        value = 0.0;
    } else if (read.ec != std::errc()) {
        return number;
    }
    number.status = DecimalStatus::OK;
    number.value = negative ? -value : value;
    return number;
}

}  // namespace spurgear
