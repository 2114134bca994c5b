// Length texts and the part's expressions.
#include "text/expressions.h"

#include <cmath>

#include "text/ascii.h"
#include "text/decimal_number.h"

namespace spurgear {

namespace {

bool is_name(const std::string &text)
{
    if (text.empty() || !(is_ascii_letter(text[0]) || text[0] == '_')) return false;
    for (char c : text)
        if (!(is_ascii_letter(c) || is_ascii_digit(c) || c == '_')) return false;
    return true;
}

// A whole-text decimal number with a point, whatever the process's locale.
// Hexadecimal, "inf" and "nan" spellings are not lengths; a number beyond
// the largest double reads as infinite, for the caller to refuse.
bool read_number(const std::string &text, double *value)
{
    const DecimalNumber number = read_decimal_number(text);
    if (number.status == DecimalStatus::TOO_LARGE) *value = HUGE_VAL;
    if (number.status == DecimalStatus::OK) *value = number.value;
    return number.status != DecimalStatus::NOT_A_NUMBER;
}

}  // namespace

const double *Expressions::find(const std::string &name) const
{
    for (const auto &entry : defined)
        if (entry.first == name) return &entry.second;
    return nullptr;
}

LengthText read_length_text(const char *text, const Expressions &expressions)
{
    LengthText result;
    if (text == nullptr) return result;
    const std::string whole = ascii_trimmed(text);
    if (whole.empty()) return result;
    const size_t equals = whole.find('=');
    std::string number = whole;
    if (equals != std::string::npos) {
        const std::string name = ascii_trimmed(whole.substr(0, equals));
        if (!is_name(name)) {
            result.status = LengthTextStatus::NOT_A_NUMBER;
            return result;
        }
        result.defines = name;
        number = ascii_trimmed(whole.substr(equals + 1));
    } else if (is_name(whole)) {
        const double *value = expressions.find(whole);
        if (value == nullptr) {
            result.status = LengthTextStatus::UNKNOWN_NAME;
            return result;
        }
        result.status = LengthTextStatus::OK;
        result.value = *value;
        return result;
    }
    if (!read_number(number, &result.value)) {
        result.status = LengthTextStatus::NOT_A_NUMBER;
        return result;
    }
    if (!std::isfinite(result.value)) {
        result.status = LengthTextStatus::NOT_FINITE;
        return result;
    }
    if (!result.defines.empty()) {
        const double *existing = expressions.find(result.defines);
        if (existing != nullptr && *existing != result.value) {
            result.status = LengthTextStatus::REDEFINED;
            return result;
        }
    }
    result.status = LengthTextStatus::OK;
    return result;
}

LengthText read_value_text(const char *text, const Expressions &expressions)
{
    LengthText result = read_length_text(text, expressions);
    if (result.status == LengthTextStatus::OK && !result.defines.empty()) result = LengthText{LengthTextStatus::NOT_A_NUMBER, 0.0, ""};
    return result;
}

LengthText evaluate_length_text(const char *text, Expressions *expressions)
{
    LengthText result = read_length_text(text, *expressions);
    if (result.status == LengthTextStatus::OK && !result.defines.empty() &&
        expressions->find(result.defines) == nullptr)
        expressions->defined.emplace_back(result.defines, result.value);
    return result;
}

std::string describe_length_text_problem(const char *text, const LengthText &result)
{
    std::string shown = text == nullptr ? "(null)" : text;
    if (shown.size() > 40) shown = shown.substr(0, 37) + "...";
    switch (result.status) {
    case LengthTextStatus::OK: return "";
    case LengthTextStatus::EMPTY: return "Length text \"" + shown + "\" is empty";
    case LengthTextStatus::NOT_A_NUMBER: return "Length text \"" + shown + "\" is not a number, NAME=number or NAME";
    case LengthTextStatus::NOT_FINITE: return "Length text \"" + shown + "\" is not a finite number";
    case LengthTextStatus::UNKNOWN_NAME: return "Length text \"" + shown + "\" names no expression of the part";
    case LengthTextStatus::REDEFINED: return "Length text \"" + shown + "\" redefines an expression with another value";
    }
    return "";
}

}  // namespace spurgear
