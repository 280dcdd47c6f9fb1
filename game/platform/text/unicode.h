// UTF-8 text handling for typed, pasted and downloaded text: decoding that skips ill-formed
// bytes, lengths in code points, the "printable" test of the text field (general categories from
// ICU), and the one filter and cut that outside text passes before it is shown. Pure functions,
// any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace unicode {

struct CodePoint {
    char32_t value = 0;
    std::string_view bytes;  // the well-formed UTF-8 sequence it was decoded from
};

struct Decoded {
    std::vector<CodePoint> code_points;
    bool well_formed = true;  // false when ill-formed bytes were skipped
};

// Decodes strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF); ill-formed
// bytes are skipped one at a time and reported through `well_formed`.
Decoded decode(std::string_view text);

// The text without its ill-formed byte sequences.
std::string drop_ill_formed(std::string_view text);

// Number of code points of well-formed text (ill-formed bytes are not counted).
std::size_t length(std::string_view text);

// The first `count` code points of the text (all of it when shorter).
std::string_view prefix(std::string_view text, std::size_t count);

// Removes the last code point of well-formed text; nothing when empty.
void pop_back(std::string& text);

// Whether a character may enter a text field: anything outside the general categories Cc, Cf,
// Cs, Co, Cn, Zl, Zp and Zs, with the ASCII space counted as printable, and but the letters that
// draw nothing (the Hangul fillers, the blank Braille pattern, ...), so no text can look empty
// while it is not.
bool is_printable(char32_t c);

// The longest prefix of the text of at most `max_bytes` that ends at a code point boundary.
std::string_view cut_bytes(std::string_view text, std::size_t max_bytes);

// The well-formed, printable characters of the text, in order.
std::string keep_printable(std::string_view text);

// True when the text is well-formed and every character is printable.
bool all_printable(std::string_view text);

// Longest text from outside (titles, uploaders, error lines) that reaches the screen or the
// console, in code points.
constexpr std::size_t DISPLAY_LIMIT = 100;
constexpr const char* ELLIPSIS = "\u2026";
// What of a text from outside is read at all, in bytes: far more than DISPLAY_LIMIT code points
// take, so the filter's cost follows what is shown, not what a page or a clipboard holds.
constexpr std::size_t OUTSIDE_TEXT_BYTES = 4096;

// Outside text as the game shows it, made in one pass over its first OUTSIDE_TEXT_BYTES: every
// run of spaces of any kind, tabs and line breaks becomes one space (none at either end); a
// zero-width joiner or non-joiner between two visible characters stays; every other character
// that is not printable goes. When more than `max_code_points` are left (0: no limit), the first
// max_code_points - 1 followed by "…", cut before a letter rather than between it and its
// combining marks.
std::string for_display(std::string_view text, std::size_t max_code_points = DISPLAY_LIMIT);

}  // namespace unicode
