// The kernels work on 16, 8 or 4 pixels at a time as lanes of 16 bits: each pixel 0xAARRGGBB
// is the lanes (GG BB) and (AA RR), so masking gives blue and red, shifting gives green and
// alpha, and a channel times 255 still fits a lane. GCC's vector extensions map this onto
// AVX-512, AVX2 or SSE2, one compiled copy each, whatever the optimisation level; a tail shorter
// than a vector is blended one pixel at a time with the same formula. The copy in use is picked
// once from what the CPU has, through a plain function pointer rather than an ifunc: that can be
// forced to another copy (to measure it), and ThreadSanitizer has no resolver to crash in.
#include "platform/canvas/canvas_spans.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

// The helpers are always inlined into the kernels: so each copy compiles them for its own
// instruction set, and their vector ABI never matters.
#pragma GCC diagnostic ignored "-Wpsabi"
#define CANVAS_INLINE inline __attribute__((always_inline))

namespace canvas_detail {
namespace {

using Lanes16 = std::uint16_t __attribute__((vector_size(16 * sizeof(std::uint32_t))));
using Lanes8 = std::uint16_t __attribute__((vector_size(8 * sizeof(std::uint32_t))));
using Lanes4 = std::uint16_t __attribute__((vector_size(4 * sizeof(std::uint32_t))));

constexpr std::uint32_t OPAQUE = 0xFF000000;

// The same bytes seen as one 32-bit word per pixel.
template <class Lanes>
struct WordsOf;
template <>
struct WordsOf<Lanes16> {
    using type = std::uint32_t __attribute__((vector_size(16 * sizeof(std::uint32_t))));
};
template <>
struct WordsOf<Lanes8> {
    using type = std::uint32_t __attribute__((vector_size(8 * sizeof(std::uint32_t))));
};
template <>
struct WordsOf<Lanes4> {
    using type = std::uint32_t __attribute__((vector_size(4 * sizeof(std::uint32_t))));
};
template <class Lanes>
using Words = typename WordsOf<Lanes>::type;

template <class To, class From>
CANVAS_INLINE To reinterpret(From from) {
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof(to));
    return to;
}

template <class Lanes>
constexpr int pixels_in() {
    return sizeof(Lanes) / sizeof(std::uint32_t);
}

// round(x / 255) per lane, for lanes up to 65025.
template <class Lanes>
CANVAS_INLINE Lanes div255_lanes(Lanes x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

template <class Lanes>
CANVAS_INLINE Lanes load(const std::uint32_t* pixels) {
    Lanes lanes;
    std::memcpy(&lanes, pixels, sizeof(lanes));
    return lanes;
}

template <class Lanes>
CANVAS_INLINE void store(std::uint32_t* pixels, Lanes lanes) {
    std::memcpy(pixels, &lanes, sizeof(lanes));
}

// Source-over of a lane group: `source_low` holds premultiplied blue and red, `source_high`
// premultiplied green and alpha, lane for lane.
template <class Lanes>
CANVAS_INLINE Lanes blend_lanes(Lanes dst, Lanes source_low, Lanes source_high, Lanes inverse) {
    const Lanes low = div255_lanes((dst & 0xFF) * inverse + source_low);
    const Lanes high = div255_lanes((dst >> 8) * inverse + source_high);
    return low | (high << 8);
}

// Lanes alternating `even` and `odd`: one broadcast word.
template <class Lanes>
CANVAS_INLINE Lanes alternating(std::uint16_t even, std::uint16_t odd) {
    return reinterpret<Lanes>(Words<Lanes>{} + (std::uint32_t{odd} << 16 | even));
}

// One colour as blend_lanes takes it.
template <class Lanes>
struct LaneColor {
    Lanes source_low, source_high, inverse;

    explicit LaneColor(Rgba color)
        : source_low(alternating<Lanes>(color.b * color.a, color.r * color.a)),
          source_high(alternating<Lanes>(color.g * color.a, 255 * color.a)),
          inverse(Lanes{} + static_cast<std::uint16_t>(255 - color.a)) {}

    Lanes over(Lanes dst) const { return blend_lanes(dst, source_low, source_high, inverse); }
};

// Blends whole lane groups of one colour from dst[i] on; returns where it stopped.
template <class Lanes>
CANVAS_INLINE int blend_constant_lanes(std::uint32_t* dst, int i, int count, Rgba rgba) {
    if (count - i < pixels_in<Lanes>()) {
        return i;  // most outline and spoke spans are this short: skip building the constants
    }
    const LaneColor<Lanes> color(rgba);
    for (; i + pixels_in<Lanes>() <= count; i += pixels_in<Lanes>()) {
        store(dst + i, color.over(load<Lanes>(dst + i)));
    }
    return i;
}

// Blends whole lane groups of image pixels from dst[i] on; returns where it stopped.
template <class Lanes>
CANVAS_INLINE int blend_image_lanes(std::uint32_t* dst, const std::uint32_t* src, int i, int count,
                                    std::uint8_t opacity) {
    for (; i + pixels_in<Lanes>() <= count; i += pixels_in<Lanes>()) {
        const Lanes image = load<Lanes>(src + i);
        const Words<Lanes> words = reinterpret<Words<Lanes>>(image);
        // Each pixel's alpha, scaled by the opacity, in both of its lanes.
        const Words<Lanes> image_alpha = words >> 24;
        const Lanes alpha =
            div255_lanes(reinterpret<Lanes>(image_alpha | image_alpha << 16) * opacity);
        // Green and 255: the frame is opaque, so its alpha blends 255 with 255.
        const Lanes high = reinterpret<Lanes>(((words >> 8) & 0xFF) | 0x00FF0000);
        store(dst + i,
              blend_lanes(load<Lanes>(dst + i), (image & 0xFF) * alpha, high * alpha, 255 - alpha));
    }
    return i;
}

// Each pixel's bit of a mask word, lane by lane: 1, 2, 4, ...
template <class Lanes, std::size_t... Pixel>
constexpr Words<Lanes> pixel_bits(std::index_sequence<Pixel...>) {
    return Words<Lanes>{(std::uint32_t{1} << Pixel)...};
}

// All ones in both lanes of each pixel first_bit, first_bit + 1, ... whose bit of `on` is set,
// else 0: the bits broadcast to every pixel, each keeping its own.
template <class Lanes>
CANVAS_INLINE Lanes lanes_on(const std::uint8_t* on, unsigned first_bit) {
    std::uint32_t bits;
    std::memcpy(&bits, on + first_bit / 8, sizeof(bits));
    const Words<Lanes> own = pixel_bits<Lanes>(std::make_index_sequence<pixels_in<Lanes>()>());
    const Words<Lanes> broadcast = Words<Lanes>{} + (bits >> (first_bit % 8));
    return reinterpret<Lanes>((broadcast & own) == own);
}

// Blends whole lane groups of one colour from dst[i] on, each pixel only where its bit of `on`
// (from first_bit on) is set; returns where it stopped.
template <class Lanes>
CANVAS_INLINE int blend_masked_lanes(std::uint32_t* dst, const std::uint8_t* on, int first_bit,
                                     int i, int count, Rgba rgba) {
    if (count - i < pixels_in<Lanes>()) {
        return i;
    }
    const LaneColor<Lanes> color(rgba);
    for (; i + pixels_in<Lanes>() <= count; i += pixels_in<Lanes>()) {
        const Lanes mask = lanes_on<Lanes>(on, static_cast<unsigned>(first_bit + i));
        const Lanes before = load<Lanes>(dst + i);
        store(dst + i, (color.over(before) & mask) | (before & ~mask));
    }
    return i;
}

// The same blend for one pixel, for tails shorter than a lane group: red and blue share one
// 32-bit word as two 16-bit fields, green and alpha another.
CANVAS_INLINE std::uint32_t div255_pair(std::uint32_t x) {
    x += 0x00800080;
    return ((x + ((x >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
}

CANVAS_INLINE std::uint32_t blend_pixel(std::uint32_t dst, std::uint32_t source_rb,
                                        std::uint32_t source_ag, std::uint32_t inverse) {
    const std::uint32_t rb = div255_pair((dst & 0x00FF00FF) * inverse + source_rb);
    const std::uint32_t ag = div255_pair(((dst >> 8) & 0x00FF00FF) * inverse + source_ag);
    return rb | ag << 8;
}

template <class Wide, class Narrow>
CANVAS_INLINE void blend_span_body(std::uint32_t* dst, int count, Rgba color) {
    if (count <= 0 || color.a == 0) {
        return;
    }
    if (color.a == 255) {
        std::fill(dst, dst + count,
                  OPAQUE | std::uint32_t{color.r} << 16 | std::uint32_t{color.g} << 8 | color.b);
        return;
    }
    int i = blend_constant_lanes<Wide>(dst, 0, count, color);
    i = blend_constant_lanes<Narrow>(dst, i, count, color);
    const std::uint32_t alpha = color.a;
    const std::uint32_t source_rb = (std::uint32_t{color.r} << 16 | color.b) * alpha;
    const std::uint32_t source_ag = (0x00FF0000 | std::uint32_t{color.g}) * alpha;
    for (; i < count; ++i) {
        dst[i] = blend_pixel(dst[i], source_rb, source_ag, 255 - alpha);
    }
}

template <class Wide, class Narrow>
CANVAS_INLINE void blend_image_row_body(std::uint32_t* dst, const std::uint32_t* src, int count,
                                        std::uint8_t opacity) {
    if (count <= 0 || opacity == 0) {
        return;
    }
    int i = blend_image_lanes<Wide>(dst, src, 0, count, opacity);
    i = blend_image_lanes<Narrow>(dst, src, i, count, opacity);
    for (; i < count; ++i) {
        const std::uint32_t image = src[i];
        const std::uint32_t alpha = div255_rounded((image >> 24) * opacity);
        const std::uint32_t source_rb = (image & 0x00FF00FF) * alpha;
        const std::uint32_t source_ag = (0x00FF0000 | ((image >> 8) & 0xFF)) * alpha;
        dst[i] = blend_pixel(dst[i], source_rb, source_ag, 255 - alpha);
    }
}

template <class Wide, class Narrow>
CANVAS_INLINE void blend_masked_span_body(std::uint32_t* dst, const std::uint8_t* on, int first_bit,
                                          int count, Rgba color) {
    if (count <= 0 || color.a == 0) {
        return;
    }
    int i = blend_masked_lanes<Wide>(dst, on, first_bit, 0, count, color);
    i = blend_masked_lanes<Narrow>(dst, on, first_bit, i, count, color);
    const std::uint32_t alpha = color.a;
    const std::uint32_t source_rb = (std::uint32_t{color.r} << 16 | color.b) * alpha;
    const std::uint32_t source_ag = (0x00FF0000 | std::uint32_t{color.g}) * alpha;
    for (; i < count; ++i) {
        const unsigned bit = static_cast<unsigned>(first_bit + i);
        if ((on[bit / 8] >> (bit % 8) & 1) != 0) {
            dst[i] = blend_pixel(dst[i], source_rb, source_ag, 255 - alpha);
        }
    }
}

// One copy of the kernels per instruction set.
struct Kernels {
    void (*span)(std::uint32_t*, int, Rgba);
    void (*image_row)(std::uint32_t*, const std::uint32_t*, int, std::uint8_t);
    void (*masked_span)(std::uint32_t*, const std::uint8_t*, int, int, Rgba);
};

// Each copy works on vectors its registers hold whole (AVX-512: 16 pixels, AVX2: 8, SSE2: 4):
// wider ones would be split by the compiler, through memory.
__attribute__((target("arch=x86-64-v4"))) void span_avx512(std::uint32_t* dst, int count,
                                                           Rgba color) {
    blend_span_body<Lanes16, Lanes8>(dst, count, color);
}
__attribute__((target("arch=x86-64-v4"))) void image_row_avx512(std::uint32_t* dst,
                                                                const std::uint32_t* src, int count,
                                                                std::uint8_t opacity) {
    blend_image_row_body<Lanes16, Lanes8>(dst, src, count, opacity);
}
__attribute__((target("arch=x86-64-v4"))) void masked_span_avx512(std::uint32_t* dst,
                                                                  const std::uint8_t* on,
                                                                  int first_bit, int count,
                                                                  Rgba color) {
    blend_masked_span_body<Lanes16, Lanes8>(dst, on, first_bit, count, color);
}
__attribute__((target("avx2"))) void span_avx2(std::uint32_t* dst, int count, Rgba color) {
    blend_span_body<Lanes8, Lanes4>(dst, count, color);
}
__attribute__((target("avx2"))) void image_row_avx2(std::uint32_t* dst, const std::uint32_t* src,
                                                    int count, std::uint8_t opacity) {
    blend_image_row_body<Lanes8, Lanes4>(dst, src, count, opacity);
}
__attribute__((target("avx2"))) void masked_span_avx2(std::uint32_t* dst, const std::uint8_t* on,
                                                      int first_bit, int count, Rgba color) {
    blend_masked_span_body<Lanes8, Lanes4>(dst, on, first_bit, count, color);
}
void span_baseline(std::uint32_t* dst, int count, Rgba color) {
    blend_span_body<Lanes4, Lanes4>(dst, count, color);
}
void image_row_baseline(std::uint32_t* dst, const std::uint32_t* src, int count,
                        std::uint8_t opacity) {
    blend_image_row_body<Lanes4, Lanes4>(dst, src, count, opacity);
}

void masked_span_baseline(std::uint32_t* dst, const std::uint8_t* on, int first_bit, int count,
                          Rgba color) {
    blend_masked_span_body<Lanes4, Lanes4>(dst, on, first_bit, count, color);
}

constexpr Kernels AVX512{span_avx512, image_row_avx512, masked_span_avx512};
constexpr Kernels AVX2{span_avx2, image_row_avx2, masked_span_avx2};
constexpr Kernels BASELINE{span_baseline, image_row_baseline, masked_span_baseline};

bool cpu_has(KernelSet set) {
    __builtin_cpu_init();
    switch (set) {
        case KernelSet::avx512:
            // The AVX-512 parts of x86-64-v4, named one by one: clang has no name for the level.
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq") &&
                   __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2");
        case KernelSet::avx2:
            return __builtin_cpu_supports("avx2");
        case KernelSet::baseline:
            return true;
    }
    return false;
}

const Kernels* kernels_of(KernelSet set) {
    switch (set) {
        case KernelSet::avx512:
            return &AVX512;
        case KernelSet::avx2:
            return &AVX2;
        case KernelSet::baseline:
            break;
    }
    return &BASELINE;
}

KernelSet best_set() {
    for (const KernelSet set : {KernelSet::avx512, KernelSet::avx2}) {
        if (cpu_has(set)) {
            return set;
        }
    }
    return KernelSet::baseline;
}

// Null until the first blend picks the best set, so a blend during static initialisation works.
std::atomic<const Kernels*> active{nullptr};

const Kernels& kernels() {
    const Kernels* set = active.load(std::memory_order_relaxed);
    if (set == nullptr) {
        set = kernels_of(best_set());
        active.store(set, std::memory_order_relaxed);
    }
    return *set;
}

}  // namespace

void blend_masked_span(std::uint32_t* dst, const std::uint8_t* on, int first_bit, int count,
                       Rgba color) {
    kernels().masked_span(dst, on, first_bit, count, color);
}

void blend_span(std::uint32_t* dst, int count, Rgba color) {
    kernels().span(dst, count, color);
}

void blend_image_row(std::uint32_t* dst, const std::uint32_t* src, int count,
                     std::uint8_t opacity) {
    kernels().image_row(dst, src, count, opacity);
}

}  // namespace canvas_detail

bool use_kernel_set(KernelSet set) {
    if (!canvas_detail::cpu_has(set)) {
        return false;
    }
    canvas_detail::active.store(canvas_detail::kernels_of(set), std::memory_order_relaxed);
    return true;
}

void use_best_kernel_set() {
    canvas_detail::active.store(canvas_detail::kernels_of(canvas_detail::best_set()),
                                std::memory_order_relaxed);
}

const char* kernel_set_name(KernelSet set) {
    switch (set) {
        case KernelSet::avx512:
            return "avx512";
        case KernelSet::avx2:
            return "avx2";
        case KernelSet::baseline:
            break;
    }
    return "baseline";
}
