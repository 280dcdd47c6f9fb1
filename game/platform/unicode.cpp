// UTF-8 decoding and the printable test, as tables of code point ranges.
#include "platform/unicode.h"

#include <algorithm>
#include <array>

namespace unicode {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Code points outside Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs are printable. Listing every unassigned
// code point would need the whole Unicode database; this table holds the controls, the format
// characters, the separators, the surrogates, private use, the noncharacters of the BMP and the
// wholly unassigned planes. Unassigned code points scattered inside assigned blocks of planes 0-3
// count as printable: a keyboard cannot type them and they only matter for pasted text.
// The noncharacters U+nFFFE and U+nFFFF of every plane are tested separately.
constexpr std::array<Range, 32> NOT_PRINTABLE = {{
    {0x0000, 0x001F},     // C0 controls
    {0x007F, 0x009F},     // DEL and C1 controls
    {0x00A0, 0x00A0},     // no-break space
    {0x00AD, 0x00AD},     // soft hyphen
    {0x0600, 0x0605},     // Arabic number signs
    {0x061C, 0x061C},     // Arabic letter mark
    {0x06DD, 0x06DD},     // Arabic end of ayah
    {0x070F, 0x070F},     // Syriac abbreviation mark
    {0x0890, 0x0891},     // Arabic pound and piastre marks above
    {0x08E2, 0x08E2},     // Arabic disputed end of ayah
    {0x1680, 0x1680},     // Ogham space mark
    {0x180E, 0x180E},     // Mongolian vowel separator
    {0x2000, 0x200F},     // spaces, zero-width characters, directional marks
    {0x2028, 0x202F},     // line and paragraph separators, embeddings, narrow no-break space
    {0x205F, 0x206F},     // medium space, word joiner, invisible operators, isolates
    {0x3000, 0x3000},     // ideographic space
    {0xD800, 0xDFFF},     // surrogates
    {0xE000, 0xF8FF},     // private use
    {0xFDD0, 0xFDEF},     // noncharacters
    {0xFEFF, 0xFEFF},     // byte order mark / zero-width no-break space
    {0xFFF0, 0xFFFB},     // unassigned specials and interlinear annotation
    {0x110BD, 0x110BD},   // Kaithi number sign
    {0x110CD, 0x110CD},   // Kaithi number sign above
    {0x13430, 0x1343F},   // Egyptian hieroglyph format controls
    {0x1BCA0, 0x1BCA3},   // shorthand format controls
    {0x1D173, 0x1D17A},   // musical symbol format controls
    {0x2FA20, 0x2FFFD},   // unassigned end of plane 2
    {0x323B0, 0x3FFFD},   // unassigned end of plane 3
    {0x40000, 0xDFFFF},   // planes 4-13: unassigned
    {0xE0000, 0xE00FF},   // plane 14 tags and unassigned
    {0xE01F0, 0xEFFFF},   // plane 14 after the variation selectors: unassigned
    {0xF0000, 0x10FFFF},  // planes 15-16: private use
}};

// Length of the sequence a lead byte starts, and the lowest value it may encode.
struct Lead {
    int length;
    char32_t min_value;
    char32_t bits;
};

Lead classify_lead(unsigned char byte) {
    if (byte < 0x80) {
        return {1, 0, byte};
    }
    if ((byte & 0xE0) == 0xC0) {
        return {2, 0x80, static_cast<char32_t>(byte & 0x1F)};
    }
    if ((byte & 0xF0) == 0xE0) {
        return {3, 0x800, static_cast<char32_t>(byte & 0x0F)};
    }
    if ((byte & 0xF8) == 0xF0) {
        return {4, 0x10000, static_cast<char32_t>(byte & 0x07)};
    }
    return {0, 0, 0};
}

// The code point starting at `pos`, or nothing when the bytes there are ill-formed.
bool decode_one(std::string_view text, std::size_t pos, CodePoint& out) {
    const Lead lead = classify_lead(static_cast<unsigned char>(text[pos]));
    if (lead.length == 0 || pos + lead.length > text.size()) {
        return false;
    }
    char32_t value = lead.bits;
    for (int i = 1; i < lead.length; ++i) {
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        if ((byte & 0xC0) != 0x80) {
            return false;
        }
        value = (value << 6) | (byte & 0x3F);
    }
    if (value < lead.min_value || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return false;
    }
    out = {value, text.substr(pos, lead.length)};
    return true;
}

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

Decoded decode(std::string_view text) {
    Decoded result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        CodePoint cp;
        if (decode_one(text, pos, cp)) {
            result.code_points.push_back(cp);
            pos += cp.bytes.size();
        } else {
            result.well_formed = false;
            ++pos;
        }
    }
    return result;
}

std::string drop_ill_formed(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const CodePoint& cp : decode(text).code_points) {
        out.append(cp.bytes);
    }
    return out;
}

std::size_t length(std::string_view text) {
    return decode(text).code_points.size();
}

std::string_view prefix(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) {
        ++end;
        while (end < text.size() && is_continuation(static_cast<unsigned char>(text[end]))) {
            ++end;
        }
    }
    return text.substr(0, end);
}

void pop_back(std::string& text) {
    while (!text.empty() && is_continuation(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    if (!text.empty()) {
        text.pop_back();
    }
}

bool is_printable(char32_t c) {
    if (c > 0x10FFFF || (c & 0xFFFE) == 0xFFFE) {
        return false;
    }
    return std::none_of(NOT_PRINTABLE.begin(), NOT_PRINTABLE.end(),
                        [c](const Range& r) { return c >= r.first && c <= r.last; });
}

std::string keep_printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const CodePoint& cp : decode(text).code_points) {
        if (is_printable(cp.value)) {
            out.append(cp.bytes);
        }
    }
    return out;
}

bool all_printable(std::string_view text) {
    const Decoded decoded = decode(text);
    return decoded.well_formed &&
           std::all_of(decoded.code_points.begin(), decoded.code_points.end(),
                       [](const CodePoint& cp) { return is_printable(cp.value); });
}

}  // namespace unicode
