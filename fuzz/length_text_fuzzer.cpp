// Fuzzes the host's length texts and expressions: never a crash, a text read
// as OK defines or reads a finite value, and every decimal number reads as
// strtod reads it in the "C" locale although the process runs in a comma
// locale (when one is installed), as a CAD host in Germany would.
#include <locale.h>
#include <stdlib.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "text/decimal_number.h"
#include "text/expressions.h"

namespace {

locale_t c_locale = nullptr;

// Texts strtod and the host's reader agree to be decimal numbers or not:
// a sign, then a digit or point, and only digits, points, signs and
// exponent marks (strtod also takes blanks, hexadecimal, inf and nan).
bool is_plain_decimal_spelling(const std::string &text)
{
    const size_t first = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (first >= text.size() || std::strchr("0123456789.", text[first]) == nullptr) return false;
    for (char c : text)
        if (c == '\0' || std::strchr("0123456789.+-eE", c) == nullptr) return false;
    return true;
}

// The host's reader against strtod in the "C" locale: the same double to the
// bit, TOO_LARGE where strtod overflows, NOT_A_NUMBER where it stops short.
void check_against_strtod(const std::string &text)
{
    const spurgear::DecimalNumber number = spurgear::read_decimal_number(text);
    if (!is_plain_decimal_spelling(text)) {
        if (number.status != spurgear::DecimalStatus::NOT_A_NUMBER) __builtin_trap();
        return;
    }
    char *end = nullptr;
    const double expected = strtod_l(text.c_str(), &end, c_locale);
    const bool whole = end == text.c_str() + text.size();
    switch (number.status) {
    case spurgear::DecimalStatus::OK:
        if (!whole || std::memcmp(&number.value, &expected, sizeof expected) != 0) __builtin_trap();
        break;
    case spurgear::DecimalStatus::TOO_LARGE:
        if (!whole || !std::isinf(expected)) __builtin_trap();
        break;
    case spurgear::DecimalStatus::NOT_A_NUMBER:
        if (whole) __builtin_trap();
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    // Without the comma locale the reader still must match strtod.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    spurgear::Expressions expressions;
    expressions.defined.emplace_back("TOOTH_LENGTH1", 2.0);
    // Several texts in one input, split at newlines, read in turn.
    std::string all(reinterpret_cast<const char *>(data), size);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        const std::string text = all.substr(start, end - start);
        const spurgear::LengthText result = spurgear::evaluate_length_text(text.c_str(), &expressions);
        if (result.status == spurgear::LengthTextStatus::OK && !std::isfinite(result.value)) __builtin_trap();
        (void)spurgear::describe_length_text_problem(text.c_str(), result);
        check_against_strtod(text);
        start = end + 1;
    }
    return 0;
}
