// The STEP text's check before loading: numbers, nesting, quoted texts and comments as the loader's scanner reads them, on all cores.
#include "gear_file/step_text.h"

#include "model/workers.h"
#include "text/decimal_number.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <thread>
#include <vector>

namespace spurgear {

namespace {

const char STEP_END[] = "END-ISO-10303-21;";
// Every number in the text is at most this large: a gear's lengths in inch
// or mm (our largest gear's largest figure is about 130), its curves'
// parameters and knots and its splines' weights (near 1) stay orders of
// magnitude below it, while figures towards the doubles' limit (1e300) make
// the modeller's sums overflow, which crashed the transfer or the solid check
// and looped for minutes trimming a periodic curve.
const double NUMBER_MAGNITUDE_LIMIT = 1e7;

// And every real that is not zero at least this large: our files' rounding
// noise on zero coordinates goes down to about 1e-26; a spline weight far
// below its neighbours has the rational evaluation divide by nearly nothing.
const double REAL_SMALLEST_MAGNITUDE = 1e-60;

// Parameter lists nest at most this deep: our files nest three levels (a
// complex entity's units, a spline's knots), other writers' a few more; the
// loader parses nested lists recursively, and 100,000 levels overflow its stack.
const int NESTING_LIMIT = 16;

// A list holds at most this many items: twice the longest list in a
// 1000-tooth gear's file (its end faces' loops of 6002 edges). The loader
// walks a list's items from its first to append each one, in time that
// grows with the square of their count (1.2 million empty lists in one
// entity held it for a minute and a half).
const int LIST_ITEMS_LIMIT = 12000;
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// "1.E300" for a message: a crafted token may be long.
std::string quoted_token(std::string_view token)
{
    const size_t SHOWN = 40;
    return token.size() <= SHOWN ? std::string(token) : std::string(token.substr(0, SHOWN)) + "...";
}

// Why a number token as OpenCASCADE's scanner takes it (an integer or a
// real, its sign first) cannot be read, or empty. STEP integers are digits;
// reals are digits, a point, digits, and an optional exponent of at least
// one digit (always a point and a capital E, whatever the locale); either
// with a sign.
std::string number_problem(std::string_view token)
{
    size_t end = token.empty() || (token[0] != '+' && token[0] != '-') ? 0 : 1;
    const size_t digits = end;
    while (end < token.size() && is_digit(token[end])) ++end;
    bool well_formed = end > digits;
    const bool real = end < token.size() && token[end] == '.';
    if (real) {
        ++end;
        while (end < token.size() && is_digit(token[end])) ++end;
        if (end < token.size() && token[end] == 'E') {
            ++end;
            if (end < token.size() && (token[end] == '+' || token[end] == '-')) ++end;
            const size_t exponent = end;
            while (end < token.size() && is_digit(token[end])) ++end;
            well_formed = well_formed && end > exponent;
        }
    }
    if (!well_formed || end != token.size()) return "it holds the malformed number " + quoted_token(token);
    const DecimalNumber number = read_decimal_number(token);
    if (number.status != DecimalStatus::OK) return "it holds the number " + quoted_token(token) + ", which is not finite";
    char limit[32];
    if (std::abs(number.value) > NUMBER_MAGNITUDE_LIMIT) {
        std::snprintf(limit, sizeof limit, "%g", NUMBER_MAGNITUDE_LIMIT);
        return "it holds the number " + quoted_token(token) + ", beyond " + limit +
               " in magnitude: larger than any figure of a gear";
    }
    // A real nearer zero than the doubles reach reads as zero: its digits tell it from a zero.
    const std::string_view mantissa = token.substr(0, token.find('E'));
    const bool nonzero_digits = mantissa.find_first_of("123456789") != std::string_view::npos;
    if (real && nonzero_digits && std::abs(number.value) < REAL_SMALLEST_MAGNITUDE) {
        std::snprintf(limit, sizeof limit, "%g", REAL_SMALLEST_MAGNITUDE);
        return "it holds the number " + quoted_token(token) + ", nearer zero than " + limit +
               " without being zero: smaller than any figure of a gear";
    }
    return "";
}

// The length of the run of characters from at that pass the test.
template <typename Test>
size_t run_length(const std::string &text, size_t at, Test test)
{
    size_t end = at;
    while (end < text.size() && test(text[end])) ++end;
    return end - at;
}

// The length of the number token OpenCASCADE's scanner reads at a token
// start, or 0 where it reads another token there (a name, an enumeration).
// Its rules: an integer [-+0-9][0-9]*, a real [-+.0-9][.0-9]+ with an
// optional E[-+0-9][0-9]*; the longest match wins, a number over a name or
// an enumeration of the same length.
size_t scanned_number_length(const std::string &text, size_t at)
{
    const char c = text[at];
    const auto digit = [](char x) { return is_digit(x); };
    const auto digit_or_point = [](char x) { return is_digit(x) || x == '.'; };
    size_t number = 0;
    if (is_digit(c) || c == '+' || c == '-') number = 1 + run_length(text, at + 1, digit);
    if (is_digit(c) || c == '+' || c == '-' || c == '.') {
        const size_t real = run_length(text, at + 1, digit_or_point);
        if (real > 0) {
            number = std::max(number, 1 + real);
            const size_t e = at + 1 + real;
            if (e + 1 < text.size() && text[e] == 'E' && (is_digit(text[e + 1]) || text[e + 1] == '+' || text[e + 1] == '-'))
                number = std::max(number, 1 + real + 2 + run_length(text, e + 2, digit));
        }
    }
    size_t other = 0;
    if (is_digit(c)) other = run_length(text, at, [](char x) { return is_word_char(x); });
    if (c == '.') {
        const size_t points = run_length(text, at, [](char x) { return x == '.'; });
        const size_t word = run_length(text, at + points, [](char x) {
            return std::isupper(static_cast<unsigned char>(x)) || is_digit(x) || x == '_';
        });
        if (word > 0 && at + points + word < text.size() && text[at + points + word] == '.') other = points + word + 1;
    }
    return number >= other ? number : 0;
}

// Where the quoted text starting at the quote at open ends (its closing
// quote), or npos. As OpenCASCADE's scanner reads it: a quote ends the text
// only where blanks, line ends or double quotes and then a comma or a
// closing parenthesis follow it; the text may run over lines and hold quotes.
size_t quoted_text_end(const std::string &text, size_t open)
{
    for (size_t at = text.find('\'', open + 1); at != std::string::npos; at = text.find('\'', at + 1)) {
        size_t next = at + 1;
        while (next < text.size() && (text[next] == ' ' || text[next] == '\n' || text[next] == '\r' || text[next] == '"'))
            ++next;
        if (next < text.size() && (text[next] == ',' || text[next] == ')')) return at;
    }
    return std::string::npos;
}

// A text is checked in parts on several cores when each part is at least
// this long: below it the threads cost about what they save (a 240-tooth
// gear's 2.9 MB is checked in about 20 ms on one core).
const size_t PART_LEAST_BYTES = 256u * 1024u;

// What checking a stretch of the text found: a verdict on the whole text
// (a problem, or that the text ends well within the stretch), or where the
// check stopped (at the stretch's end, or past it when a quoted text, a
// comment or a number ran over it) and how deep in lists it was there.
struct StretchVerdict {
    std::string problem;
    bool final = false;
    size_t stopped = 0;
    int depth = 0;
};

StretchVerdict verdict(const std::string &problem) { return {problem, true, 0, 0}; }

// The text from begin to end checked token by token as OpenCASCADE's
// scanner reads it, as if begin were outside any list, quoted text or
// comment (so the stretch from 0 to the text's size is the text checked
// whole): every number well formed and within the bounds above, lists
// nested at most NESTING_LIMIT deep and of at most LIST_ITEMS_LIMIT items,
// quoted texts and comments closed, and nothing but blanks after the end
// of the file. A token that starts in the stretch is read to its end, past
// the stretch if it runs over.
StretchVerdict checked_stretch(const std::string &text, size_t begin, size_t end)
{
    int depth = 0;
    int items[NESTING_LIMIT + 1] = {0};  // of each list open, by depth
    const size_t size = text.size();
    size_t i = begin;
    for (; i < end; ++i) {
        const char c = text[i];
        if (c == '\'') {
            const size_t close = quoted_text_end(text, i);
            if (close == std::string::npos) return verdict("a quoted text in it never ends");
            i = close;
            continue;
        }
        if (c == '/' && i + 1 < size && text[i + 1] == '*') {
            const size_t close = text.find("*/", i + 2);
            if (close == std::string::npos) return verdict("a comment in it never ends");
            i = close + 1;
            continue;
        }
        if (c == '(') {
            if (++depth > NESTING_LIMIT) return verdict("its lists nest deeper than " + std::to_string(NESTING_LIMIT) + " levels");
            items[depth] = 1;
        }
        if (c == ')' && depth > 0) --depth;
        if (c == ',' && depth > 0 && ++items[depth] > LIST_ITEMS_LIMIT)
            return verdict("a list in it holds more than " + std::to_string(LIST_ITEMS_LIMIT) + " items");
        // The scanner skips everything after its end mark (END-ISO, any case, then digits and dashes, then ';').
        const bool token_start = i == 0 || !(is_word_char(text[i - 1]) || text[i - 1] == '-' || text[i - 1] == '.');
        if ((c == 'E' || c == 'e') && token_start && size - i >= 7 && strncasecmp(text.c_str() + i, "END-ISO", 7) == 0) {
            const size_t mark = i + 7 + run_length(text, i + 7, [](char x) { return is_digit(x) || x == '-'; });
            if (mark < size && text[mark] == ';') {
                for (size_t after = mark + 1; after < size; ++after)
                    if (!is_blank(text[after])) return verdict(std::string("it holds text after its ") + STEP_END);
                return verdict("");
            }
        }
        // A parameter follows a parenthesis or a comma, blanks or a comment between; a
        // number anywhere else is a fault the loader finds itself.
        const char before = i > 0 ? text[i - 1] : ' ';
        if (!(before == '(' || before == ',' || before == '/' || is_blank(before))) continue;
        // A name or an enumeration there: the digits in it follow a letter, a digit or a point, and are no number.
        const size_t length = scanned_number_length(text, i);
        if (length == 0) continue;
        const size_t after = i + length;
        // A number ends at a blank, a comma, a closing parenthesis or a comment.
        if (after < size && !(is_blank(text[after]) || text[after] == ',' || text[after] == ')' || text[after] == '/'))
            return verdict("it holds the malformed number " + quoted_token(std::string_view(text.data() + i, length + 1)));
        const std::string problem = number_problem(std::string_view(text.data() + i, length));
        if (!problem.empty()) return verdict(problem);
        i = after - 1;
    }
    return {"", false, i, depth};
}


// Where the text is cut into parts of about equal length: at the start of
// an entity's line, after a line that ends a statement (";" then a line end
// and "#"), the place where a text as our files are written is outside any
// list, quoted text or comment. Whether it is outside them in the text at
// hand is known only once the part before is checked (below).
std::vector<size_t> part_cuts(const std::string &text, size_t parts)
{
    std::vector<size_t> cuts;
    for (size_t k = 1; k < parts; ++k) {
        const size_t target = std::max(cuts.empty() ? 0 : cuts.back(), text.size() / parts * k);
        const size_t statement_end = text.find(";\n#", target);
        if (statement_end == std::string::npos) break;
        cuts.push_back(statement_end + 2);
    }
    return cuts;
}

}  // namespace

std::string text_problem_in_parts(const std::string &text, size_t parts)
{
    const std::vector<size_t> cuts = part_cuts(text, std::max<size_t>(parts, 1));
    const auto begin_of = [&](size_t k) { return k == 0 ? 0 : cuts[k - 1]; };
    const auto end_of = [&](size_t k) { return k == cuts.size() ? text.size() : cuts[k]; };
    std::vector<StretchVerdict> verdicts(cuts.size() + 1);
    for_each_index(static_cast<int>(verdicts.size()), Workers::CAUGHT, [&](int k) {
        const size_t part = static_cast<size_t>(k);
        verdicts[part] = checked_stretch(text, begin_of(part), end_of(part));
    });
    // The parts' verdicts joined in the text's order: each part was checked
    // as if it began outside any list, quoted text or comment, which holds
    // when the part before stopped right at its end and outside any list.
    // Where that does not hold, the rest of the text is checked on from the
    // last part that began as assumed.
    for (size_t k = 0; k < verdicts.size(); ++k) {
        const StretchVerdict &part = verdicts[k];
        if (part.final) return part.problem;
        if (k + 1 < verdicts.size() && (part.stopped != end_of(k) || part.depth != 0)) {
            const StretchVerdict rest = checked_stretch(text, begin_of(k), text.size());
            return rest.problem;
        }
    }
    return "";
}

std::string text_problem(const std::string &text)
{
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return text_problem_in_parts(text, std::max<size_t>(1, std::min(cores, text.size() / PART_LEAST_BYTES)));
}

}  // namespace spurgear
