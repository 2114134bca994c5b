// Reading what a designer types at the dialogs' prompts.
#include "text/terminal_answers.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace spurgear {

namespace {

std::string trimmed_lower(const std::string &line)
{
    size_t first = 0, last = line.size();
    while (first < last && std::isspace(static_cast<unsigned char>(line[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(line[last - 1]))) --last;
    std::string text = line.substr(first, last - first);
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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
        if (!std::isdigit(static_cast<unsigned char>(c))) return answer;
    const int item = std::atoi(text.c_str());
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
    for (char c : text)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e')) return answer;
    char *end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return answer;
    answer.kind = AnswerKind::CHOICE;
    answer.value = value;
    return answer;
}

}  // namespace spurgear
