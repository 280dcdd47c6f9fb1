// The real-to-pixel rules every entity and screen uses: truncation, floor division, byte clamping.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/canvas/pixel.h"

namespace {

// Converting a double that does not fit an int is undefined in C++, so out-of-range values must be
// limited to plus or minus 1000000000, and NaN turned into 0, before the cast.
TEST(PixelRules, TruncIsTowardZeroAndClampsTheUnrepresentable) {
    EXPECT_EQ(pixel::trunc(-10.7), -10);
    EXPECT_EQ(pixel::trunc(10.7), 10);
    EXPECT_EQ(pixel::trunc(-0.5), 0);
    EXPECT_EQ(pixel::trunc(1e300), 1000000000);
    EXPECT_EQ(pixel::trunc(-1e300), -1000000000);
    EXPECT_EQ(pixel::trunc(std::nan("")), 0);
}

// The built-in division truncates, giving -3 for -7 / 2 and 0 for -1 / 2. Exact quotients such as
// -8 / 2 must not be lowered further.
TEST(PixelRules, FloorDivisionRoundsTowardMinusInfinity) {
    EXPECT_EQ(pixel::floor_div(1280, 2), 640);
    EXPECT_EQ(pixel::floor_div(7, 2), 3);
    EXPECT_EQ(pixel::floor_div(-7, 2), -4);
    EXPECT_EQ(pixel::floor_div(-8, 2), -4);
    EXPECT_EQ(pixel::floor_div(-1, 2), -1);
}

TEST(PixelRules, ToByteClampsIntoZeroTo255) {
    EXPECT_EQ(pixel::to_byte(-5), 0);
    EXPECT_EQ(pixel::to_byte(128), 128);
    EXPECT_EQ(pixel::to_byte(300), 255);
}

}  // namespace
