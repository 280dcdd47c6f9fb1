// The clipboard's bytes made into text: cut to the outside-text cap at a code point boundary,
// ill-formed UTF-8 and NULs dropped.
#include <gtest/gtest.h>

#include <string>

#include "platform/input/clipboard.h"
#include "platform/text/unicode.h"

namespace {

TEST(ClipboardBytes, IllFormedUtf8AndNulsAreDropped) {
    using namespace std::string_literals;
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain", "plain"},
        {"a\0b\0"s, "ab"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"bad\xff\xfe end", "bad end"},
        {"cut \xe2\x82", "cut "},
        {"overlong \xc0\xaf.", "overlong ."},
        {"surrogate \xed\xa0\x80.", "surrogate ."},
        {"beyond \xf4\x90\x80\x80.", "beyond ."},
        {"\xf0\x9f\x8e\xb5", "\xf0\x9f\x8e\xb5"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clipboard::clean_clipboard_bytes(c.bytes), c.text) << c.text;
    }
}

// A 100 MB paste: only its first 4 KiB are read, and the cut never splits a character.
TEST(ClipboardBytes, AHundredMegabytePasteIsCutToTheCapAtACharacterBoundary) {
    constexpr std::size_t HUNDRED_MB = 100'000'000;
    const auto repeated = [](const std::string& head, const std::string& unit) {
        std::string text = head;
        text.reserve(HUNDRED_MB + unit.size());
        while (text.size() < HUNDRED_MB) {
            text += unit;
        }
        return text;
    };
    const std::string e_acute = "\xc3\xa9";
    const std::string note = "\xf0\x9f\x8e\xb5";
    const struct {
        const char* name;
        std::string bytes;
        std::size_t kept_bytes;  // of the paste's first bytes
    } cases[] = {
        // The cap falls inside the 2,048th "é": it goes.
        {"two-byte letters, off by one", repeated("a", e_acute), 1 + 2 * 2047},
        {"four-byte characters, on the cap", repeated("", note), 4096},
        {"ASCII", std::string(HUNDRED_MB, 'x'), 4096},
    };
    static_assert(unicode::OUTSIDE_TEXT_BYTES == 4096);
    for (const auto& c : cases) {
        const std::string text = clipboard::clean_clipboard_bytes(c.bytes);
        EXPECT_EQ(text.size(), c.kept_bytes) << c.name;
        EXPECT_EQ(text, c.bytes.substr(0, c.kept_bytes)) << c.name;
    }
}

}  // namespace
