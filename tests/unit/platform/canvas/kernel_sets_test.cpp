// Every copy of the pixel kernels this CPU runs (AVX-512, AVX2, baseline) against the blend
// formula, on runs of every length around the vector widths and at odd offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/canvas/canvas_spans.h"

namespace {

// The shift picks the channel: 24 for alpha, 16 for red, 8 for green and 0 for blue.
std::uint32_t channel(std::uint32_t pixel, int shift) {
    return (pixel >> shift) & 0xFF;
}

// out = round((src·a + dst·(255 − a)) / 255) per channel, alpha 255.
std::uint32_t blended(std::uint32_t dst, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                      std::uint32_t alpha) {
    // A plain scalar reference that shares no code with the kernels. Adding 127 before the
    // division rounds to nearest, and the sum is at most 255 * 255 + 127, so it cannot overflow 32
    // bits.
    const auto mix = [alpha](std::uint32_t s, std::uint32_t d) {
        return (s * alpha + d * (255 - alpha) + 127) / 255;
    };
    return 0xFF000000 | mix(r, channel(dst, 16)) << 16 | mix(g, channel(dst, 8)) << 8 |
           mix(b, channel(dst, 0));
}

// Runs each test once per kernel set. The chosen set is shared state that outlives a test, so
// SetUp selects it and TearDown puts the best one back; GoogleTest calls TearDown after a skip
// too, and later tests in the same process do not inherit a slower set.
class KernelSets : public ::testing::TestWithParam<KernelSet> {
  protected:
    void SetUp() override {
        if (!use_kernel_set(GetParam())) {
            GTEST_SKIP() << "this CPU lacks these instructions";
        }
    }
    void TearDown() override { use_best_kernel_set(); }

    // The seed is fixed and GoogleTest builds a new fixture for each test, so every kernel set
    // meets the same colours and rows and a failure can be repeated.
    std::mt19937 rng{5};
    std::vector<std::uint32_t> random_row(int count) {
        std::vector<std::uint32_t> row(count);
        for (std::uint32_t& pixel : row) {
            pixel = 0xFF000000 | (rng() & 0xFFFFFF);
        }
        return row;
    }
};

TEST_P(KernelSets, SpanOfOneColourFollowsTheFormula) {
    // AVX-512 handles 16 pixels at a time and AVX2 handles 8, so lengths 0 to 40 take in empty
    // runs, runs shorter than a vector, exact multiples and each possible remainder.
    for (int count = 0; count <= 40; ++count) {
        for (const std::uint8_t alpha : {0, 1, 77, 128, 254, 255}) {
            const Rgba color(static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                             static_cast<std::uint8_t>(rng()), alpha);
            // One guard pixel goes before the span and two after it. Starting at row.data() + 1
            // also moves the span four bytes away from the start of the allocation, so a kernel
            // cannot count on vector alignment.
            std::vector<std::uint32_t> row = random_row(count + 3);
            const std::vector<std::uint32_t> before = row;
            canvas_detail::blend_span(row.data() + 1, count, color);
            for (int i = 0; i < count + 3; ++i) {
                const bool inside = i >= 1 && i <= count;
                const std::uint32_t expected =
                    inside ? blended(before[i], color.r, color.g, color.b, alpha) : before[i];
                ASSERT_EQ(row[i], expected)
                    << "pixel " << i << " of " << count << ", alpha " << int(alpha);
            }
        }
    }
}

TEST_P(KernelSets, ImageRowFollowsTheFormula) {
    for (int count = 0; count <= 40; ++count) {
        for (const std::uint8_t opacity : {0, 1, 128, 255}) {
            std::vector<std::uint32_t> image(count);
            for (std::uint32_t& pixel : image) {
                // Unlike the canvas rows, image pixels get a random alpha as well, since the
                // kernel has to combine it with the opacity.
                pixel = static_cast<std::uint32_t>(rng());
            }
            std::vector<std::uint32_t> row = random_row(count + 2);
            const std::vector<std::uint32_t> before = row;
            canvas_detail::blend_image_row(row.data() + 1, image.data(), count, opacity);
            for (int i = 0; i < count; ++i) {
                const std::uint32_t src = image[i];
                // The combined alpha is rounded to a whole number before it is used in the blend.
                // Folding both steps into a single division could differ by one: 128 at opacity
                // 128 has to become 64, not 64.25.
                const std::uint32_t alpha = (channel(src, 24) * opacity + 127) / 255;
                ASSERT_EQ(row[i + 1], blended(before[i + 1], channel(src, 16), channel(src, 8),
                                              channel(src, 0), alpha))
                    << "pixel " << i << " of " << count << ", opacity " << int(opacity);
            }
            EXPECT_EQ(row.front(), before.front());
            EXPECT_EQ(row.back(), before.back());
        }
    }
}

TEST_P(KernelSets, MaskedSpanBlendsOnlyWhereTheMaskIsSet) {
    for (int count = 0; count <= 40; ++count) {
        for (const std::uint8_t alpha : {0, 1, 77, 254, 255}) {
            const Rgba color(static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                             static_cast<std::uint8_t>(rng()), alpha);
            // Every offset of the first pixel's bit within its byte, and no byte to spare
            // beyond the four a kernel may read from the last pixel's.
            const int first_bit = count % 8;
            // The size is tight on purpose. For count 9 the first bit is 1 and the last is 9, in
            // byte 1; the vector has 10 / 8 + 4 = 5 bytes, so a four-byte read from byte 1 ends
            // exactly at its end.
            std::vector<std::uint8_t> on((first_bit + count) / 8 + 4);
            std::vector<bool> set(count);
            for (int i = 0; i < count; ++i) {
                set[i] = rng() % 3 != 0;
                const int bit = first_bit + i;
                // Bits fill each byte from the lowest up: bit 10 is byte 1 with mask 1 << 2 = 4.
                // The separate bool vector keeps the expected result independent of this packing.
                on[bit / 8] |= static_cast<std::uint8_t>(set[i] ? 1u << (bit % 8) : 0u);
            }
            std::vector<std::uint32_t> row = random_row(count + 2);
            const std::vector<std::uint32_t> before = row;
            canvas_detail::blend_masked_span(row.data() + 1, on.data(), first_bit, count, color);
            for (int i = 0; i < count; ++i) {
                const std::uint32_t expected =
                    set[i] ? blended(before[i + 1], color.r, color.g, color.b, alpha)
                           : before[i + 1];
                ASSERT_EQ(row[i + 1], expected)
                    << "pixel " << i << " of " << count << ", alpha " << int(alpha);
            }
            EXPECT_EQ(row.front(), before.front());
            EXPECT_EQ(row.back(), before.back());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCopy, KernelSets,
                         ::testing::Values(KernelSet::avx512, KernelSet::avx2, KernelSet::baseline),
                         [](const ::testing::TestParamInfo<KernelSet>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them to be distinct, so kernel_set_name has to keep
                             // to that for each set listed.
                             return std::string(kernel_set_name(info.param));
                         });

}  // namespace
