// Character classes of the texts the host reads, by ASCII alone.
// May use: the standard library only.
#ifndef SPURGEAR_ASCII_H
#define SPURGEAR_ASCII_H

#include <string>

namespace spurgear {

// <cctype> asks the process's locale: in a Latin-1 locale 0xC4 ("Ä") is a
// letter and would make a name of the part. The texts are a file format,
// so their classes are fixed.
inline bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline char to_ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text without the ASCII blanks around it.
inline std::string ascii_trimmed(const std::string &text)
{
    size_t first = 0, last = text.size();
    while (first < last && is_ascii_space(text[first])) ++first;
    while (last > first && is_ascii_space(text[last - 1])) --last;
    return text.substr(first, last - first);
}

}  // namespace spurgear

#endif
