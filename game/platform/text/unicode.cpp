// UTF-8 decoding and the printable test, as tables of code point ranges.
#include "platform/text/unicode.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace unicode {

namespace {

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
    if (c == U' ') {
        return true;
    }
    if (c > 0x10FFFF) {
        return false;
    }
    // ICU's character database knows every assigned character of its Unicode version, so
    // unassigned code points (Cn) are refused wherever they lie.
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SPACE_SEPARATOR:
            return false;
        default:
            return true;
    }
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

std::string for_display(std::string_view text, std::size_t max_code_points) {
    std::string printable = keep_printable(text);
    if (max_code_points == 0 || length(printable) <= max_code_points) {
        return printable;
    }
    return std::string(prefix(printable, max_code_points - 1)) + ELLIPSIS;
}

}  // namespace unicode
