// Which characters count as printable: separators, controls, format and private-use characters,
// noncharacters and what is no code point at all do not.
#include <gtest/gtest.h>

#include <ios>

#include "platform/text/unicode.h"

namespace {

// Each loop names the offending value in its message, so one failure does not hide the others.
TEST(Printable, SeparatorsControlsFormatAndPrivateUseAreNot) {
    // The list needs one element type, hence char32_t throughout. The last two are built from
    // numbers because a surrogate (0xd800) and a value above 0x10ffff cannot be written as
    // character literals.
    for (char32_t c : {U'\0',
                       U'\t',
                       U'\n',
                       U'\r',
                       U'\x1b',
                       U'\x7f',
                       U'\x85',
                       U'\xa0',
                       U'\xad',
                       U'\u1680',
                       U'\u2003',
                       U'\u200b',
                       U'\u200d',
                       U'\u2028',
                       U'\u2029',
                       U'\u202e',
                       U'\u2060',
                       U'\u3000',
                       U'\ufeff',
                       U'\ue000',
                       U'\ufdd0',
                       U'\uffff',
                       U'\U0001fffe',
                       U'\U000f0000',
                       U'\U0010fffd',
                       U'\U000e0001',
                       char32_t{0xd800},
                       char32_t{0x110000}}) {
        // Printed as a hex number, since the character itself may show nothing on a console.
        EXPECT_FALSE(unicode::is_printable(c)) << std::hex << static_cast<unsigned>(c);
    }
    // The accepted side of the borders: plain space although U+00A0 is refused, U+FFFD although
    // U+FFFF is refused, and two characters beyond 16 bits.
    for (char32_t c : {U' ', U'a', U'~', U'\xe9', U'\u20ac', U'\u4e2d', U'\U0001f3b5',
                       U'\U00020000', U'\ufffd'}) {
        EXPECT_TRUE(unicode::is_printable(c)) << std::hex << static_cast<unsigned>(c);
    }
}

}  // namespace
