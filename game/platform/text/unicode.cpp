// UTF-8 decoding and the printable test, as tables of code point ranges.
#include "platform/text/unicode.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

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

// Letters that draw nothing: the Hangul fillers, the blank Braille pattern, the Khmer inherent
// vowels.
bool is_blank_letter(char32_t c) {
    return c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 || c == 0x2800 || c == 0x17B4 ||
           c == 0x17B5;
}

// Spaces of every kind, tabs and line breaks.
bool is_space_kind(char32_t c) {
    if (c == U'\t' || c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85) {
        return true;
    }
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Zero-width non-joiner and joiner: Persian and Indic spelling, emoji sequences.
bool is_joiner(char32_t c) {
    return c == 0x200C || c == 0x200D;
}

// Combining marks, which belong to the letter before them.
bool is_mark(char32_t c) {
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK ||
           type == U_COMBINING_SPACING_MARK;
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

// Calls `visit(code_point)` for each well-formed code point in order; ill-formed bytes are skipped.
template <typename Visit>
bool for_each_code_point(std::string_view text, Visit&& visit) {
    bool well_formed = true;
    std::size_t pos = 0;
    while (pos < text.size()) {
        CodePoint cp;
        if (decode_one(text, pos, cp)) {
            visit(cp);
            pos += cp.bytes.size();
        } else {
            well_formed = false;
            ++pos;
        }
    }
    return well_formed;
}

std::string drop_ill_formed(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_code_point(text, [&out](const CodePoint& cp) { out.append(cp.bytes); });
    return out;
}

std::size_t length(std::string_view text) {
    std::size_t count = 0;
    for_each_code_point(text, [&count](const CodePoint&) { ++count; });
    return count;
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

std::string_view cut_bytes(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) {
        return text;
    }
    std::size_t end = max_bytes;
    while (end > 0 && is_continuation(static_cast<unsigned char>(text[end]))) {
        --end;
    }
    return text.substr(0, end);
}

bool is_printable(char32_t c) {
    if (c == U' ') {
        return true;
    }
    if (c > 0x10FFFF || is_blank_letter(c)) {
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
    for_each_code_point(text, [&out](const CodePoint& cp) {
        if (is_printable(cp.value)) {
            out.append(cp.bytes);
        }
    });
    return out;
}

bool all_printable(std::string_view text) {
    bool printable = true;
    const bool well_formed = for_each_code_point(text, [&printable](const CodePoint& cp) {
        printable = printable && is_printable(cp.value);
    });
    return well_formed && printable;
}

std::string for_display(std::string_view text, std::size_t max_code_points) {
    text = cut_bytes(text, OUTSIDE_TEXT_BYTES);
    std::string out;
    out.reserve(text.size());
    // Where each shown code point's cluster (a letter and the marks and joins after it) starts,
    // only as many as the cut needs.
    std::vector<std::size_t> cluster_starts;
    std::size_t shown = 0;
    bool space_pending = false;
    bool joiner_pending = false;
    std::string_view joiner;
    bool cluster_open = false;  // the last shown code point can take marks and joins
    for_each_code_point(text, [&](const CodePoint& cp) {
        if (max_code_points != 0 && shown > max_code_points) {
            return;
        }
        if (is_space_kind(cp.value)) {
            space_pending = !out.empty();
            joiner_pending = false;
            return;
        }
        if (is_joiner(cp.value)) {
            joiner_pending = cluster_open && !space_pending;
            joiner = cp.bytes;
            return;
        }
        if (!is_printable(cp.value)) {
            return;
        }
        const bool joins = cluster_open && !space_pending && (joiner_pending || is_mark(cp.value));
        const std::size_t cluster_start =
            joins && !cluster_starts.empty() ? cluster_starts.back() : out.size() + space_pending;
        const auto show = [&](std::string_view bytes, std::size_t start) {
            if (max_code_points != 0) {
                cluster_starts.push_back(start);
            }
            out.append(bytes);
            ++shown;
        };
        if (space_pending) {
            show(" ", out.size());
            space_pending = false;
        }
        if (joiner_pending && joins) {
            show(joiner, cluster_start);
        }
        joiner_pending = false;
        show(cp.bytes, cluster_start);
        cluster_open = true;
    });
    if (max_code_points == 0 || shown <= max_code_points) {
        return out;
    }
    // The first max_code_points - 1 code points, less a cluster the cut would split.
    out.erase(cluster_starts[max_code_points - 1]);
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out + ELLIPSIS;
}

}  // namespace unicode
