// The STEP text checked before OpenCASCADE's loader sees it: what in a text would crash, hang or mislead the loader.
#ifndef SPURGEAR_STEP_TEXT_H
#define SPURGEAR_STEP_TEXT_H

#include <cstddef>
#include <string>

namespace spurgear {

// Why the loader must not be given text, or empty: a malformed number, one
// beyond the bounds a gear's figures keep to, lists nested too deep or too
// long, a quoted text or a comment that never ends, anything after the
// file's end. Token by token as OpenCASCADE's scanner reads the text; a
// long text is checked in parts on all cores, with the same verdict.
std::string text_problem(const std::string &text);

// The same check with the text cut into at most parts parts (however short
// it is), each checked on a core of its own and the verdicts joined: the
// verdict is the one checking it whole gives.
std::string text_problem_in_parts(const std::string &text, size_t parts);

}  // namespace spurgear

#endif
