// The filter outside text passes before it is shown: spaces of every kind become one space,
// joiners between visible characters stay, letters that draw nothing go, the cut keeps a letter
// with its marks, and a text of any size costs only its first few KiB.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/unicode.h"

namespace {

TEST(DisplayFilter, SpacesJoinersAndBlankLetters) {
    const struct {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"ideographic space", "\u6771\u4eac\u3000\u591c\u666f", "\u6771\u4eac \u591c\u666f"},
        {"tabs and line breaks", "one\ttwo\r\nthree\u2028four", "one two three four"},
        {"runs of spaces, none at the ends", " \u00a0 a \u2003\u2009 b \n", "a b"},
        {"zero-width non-joiner in a Persian word",
         "\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645",
         "\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645"},
        {"emoji sequence keeps its joiners", "\U0001F469\u200D\U0001F4BB",
         "\U0001F469\u200D\U0001F4BB"},
        {"joiner at an end or beside a space goes", "\u200Da \u200Db\u200D", "a b"},
        {"controls, direction marks and zero-width space go", "a\u0007\u202e\u200bb", "ab"},
        {"blank letters count as nothing", "\u3164\u2800\u115F\uFFA0", ""},
        {"ill-formed bytes go",
         "a\xff\xc0"
         "b",
         "ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unicode::for_display(c.text), c.shown) << c.name;
    }
}

TEST(DisplayFilter, TheCutKeepsALetterWithItsMarks) {
    // 98 letters, then "e" with two combining marks: the cut after 99 code points would split
    // them, so the whole cluster goes before the ellipsis.
    const std::string text = std::string(98, 'x') + "e\u0301\u0323" + "tail";
    EXPECT_EQ(unicode::for_display(text), std::string(98, 'x') + unicode::ELLIPSIS);

    const std::string fits = std::string(97, 'x') + "e\u0301";
    EXPECT_EQ(unicode::for_display(fits), fits);
    const std::string spaced = std::string(98, 'x') + "   y" + "more";
    EXPECT_EQ(unicode::for_display(spaced), std::string(98, 'x') + unicode::ELLIPSIS);
}

TEST(DisplayFilter, OnlyTheFirstFewKiBOfAHugeTextAreRead) {
    // 32 MiB of two-byte letters: the filter reads its first OUTSIDE_TEXT_BYTES only, and cuts
    // them at a code point boundary.
    std::string huge;
    for (int i = 0; i < (16 << 20); ++i) {
        huge += "\u00e9";
    }
    const std::string shown = unicode::for_display(huge, 0);
    EXPECT_EQ(unicode::length(shown), unicode::OUTSIDE_TEXT_BYTES / 2);
    EXPECT_EQ(unicode::cut_bytes("a\u00e9", 2), "a");
    EXPECT_EQ(unicode::cut_bytes("a\u00e9", 3), "a\u00e9");
}

}  // namespace
