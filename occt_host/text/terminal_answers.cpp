// Reading what a designer types at the dialogs' prompts.
#include "text/terminal_answers.h"

#include <charconv>

#include "text/ascii.h"
#include "text/decimal_number.h"

namespace spurgear {

namespace {

std::string trimmed_lower(const std::string &line)
{
    std::string text = ascii_trimmed(line);
    for (char &c : text) c = to_ascii_lower(c);
    return text;
}

bool is_cancel(const std::string &text) { return text == "c" || text == "cancel" || text == "q" || text == "quit"; }

}  // namespace

MenuAnswer parse_menu_answer(const std::string &line, int item_count)
{
    MenuAnswer answer;
    const std::string text = trimmed_lower(line);
    if (is_cancel(text) || text == "0") {
        answer.kind = AnswerKind::CANCEL;
        return answer;
    }
    if (text.empty() || text.size() > 3) return answer;
    for (char c : text)
        if (!is_ascii_digit(c)) return answer;
    int item = 0;
    std::from_chars(text.data(), text.data() + text.size(), item);
    if (item >= 1 && item <= item_count) {
        answer.kind = AnswerKind::CHOICE;
        answer.item = item;
    }
    return answer;
}

RealAnswer parse_real_answer(const std::string &line)
{
    RealAnswer answer;
    const std::string text = trimmed_lower(line);
    if (text.empty()) {
        answer.kind = AnswerKind::KEEP;
        return answer;
    }
    if (is_cancel(text)) {
        answer.kind = AnswerKind::CANCEL;
        return answer;
    }
    // Decimal with a point in every locale: 12.5 is twelve and a half
    // wherever the host runs, and "12,5" is no number in any.
    const DecimalNumber number = read_decimal_number(text);
    if (number.status != DecimalStatus::OK) return answer;
    answer.kind = AnswerKind::CHOICE;
    answer.value = number.value;
    return answer;
}

}  // namespace spurgear
