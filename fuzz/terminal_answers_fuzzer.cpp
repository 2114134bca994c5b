// Fuzzes what a designer may type at the dialogs' prompts.
#include <cmath>
#include <cstdint>
#include <string>

#include "text/terminal_answers.h"

// Feeds arbitrary bytes, embedded NULs included, to both answer parsers and traps when an accepted
// answer breaks its promise: a menu item outside 1 to 6, or a real value that is not finite.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string line(reinterpret_cast<const char *>(data), size);
    const spurgear::MenuAnswer menu = spurgear::parse_menu_answer(line, 6);
    if (menu.kind == spurgear::AnswerKind::CHOICE && (menu.item < 1 || menu.item > 6)) __builtin_trap();
    const spurgear::RealAnswer real = spurgear::parse_real_answer(line);
    if (real.kind == spurgear::AnswerKind::CHOICE && !std::isfinite(real.value)) __builtin_trap();
    return 0;
}
