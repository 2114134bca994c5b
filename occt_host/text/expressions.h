// The host's text readers: length texts and the part's expressions ("number", "NAME=number" or "NAME").
// May use: the standard library only.
#ifndef SPURGEAR_EXPRESSIONS_H
#define SPURGEAR_EXPRESSIONS_H

#include <string>
#include <vector>

namespace spurgear {

// The part's named expressions, in the order they were defined.
struct Expressions {
    std::vector<std::pair<std::string, double>> defined;
    const double *find(const std::string &name) const;
};

enum class LengthTextStatus { OK, EMPTY, NOT_A_NUMBER, NOT_FINITE, UNKNOWN_NAME, REDEFINED };

struct LengthText {
    LengthTextStatus status = LengthTextStatus::EMPTY;
    double value = 0.0;
    std::string defines;  // the name a "NAME=number" text defines, else empty
};

// Reads a length text against the expressions without changing them. A
// number must be finite and use all of the text (blanks around it allowed).
LengthText read_length_text(const char *text, const Expressions &expressions);

// Reads a text that must give a value without defining one (a number or
// NAME): "NAME=number" is refused as NOT_A_NUMBER.
LengthText read_value_text(const char *text, const Expressions &expressions);

// Reads a length text and, for "NAME=number", defines NAME. A name defined
// again with another value is refused.
LengthText evaluate_length_text(const char *text, Expressions *expressions);

// A sentence naming the text and what is wrong with it, for failure texts.
std::string describe_length_text_problem(const char *text, const LengthText &result);

}  // namespace spurgear

#endif
