// Fuzzes the host's length texts and expressions: never a crash, and a text
// read as OK defines or reads a finite value.
#include <cmath>
#include <cstdint>
#include <string>

#include "text/expressions.h"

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
        start = end + 1;
    }
    return 0;
}
