// The clipboard's bytes made into text: ill-formed UTF-8 and NULs dropped.
#include <gtest/gtest.h>

#include <string>

#include "platform/input/clipboard.h"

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

}  // namespace
