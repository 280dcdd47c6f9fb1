// The content hash: the samples' bits, two at a time as one 64-bit word, each word mixed in by a
// multiply and a rotation (several gigabytes a second, so a song of an hour costs tens of
// milliseconds), then the count, then a final avalanche.
#include "audio/song_identity.h"

#include <bit>
#include <charconv>
#include <cstdio>

namespace {

constexpr std::uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t SECOND_MULTIPLIER = 0xC2B2AE3D27D4EB4FULL;
constexpr int ROTATION = 31;
constexpr int HEX_DIGITS = 16;

// The finaliser of SplitMix64: every input bit reaches every output bit.
std::uint64_t avalanche(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

std::uint32_t bits_of(float sample) {
    return std::bit_cast<std::uint32_t>(sample);
}

}  // namespace

std::uint64_t content_hash(const SampleBuffer& samples) {
    std::uint64_t hash = MULTIPLIER;
    const std::size_t pairs = samples.size() / 2;
    const float* data = samples.data();
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::uint64_t word =
            (static_cast<std::uint64_t>(bits_of(data[2 * i])) << 32) | bits_of(data[2 * i + 1]);
        hash = std::rotl(hash ^ (word * SECOND_MULTIPLIER), ROTATION) * MULTIPLIER;
    }
    if (samples.size() % 2 != 0) {
        hash =
            std::rotl(hash ^ (bits_of(samples.back()) * SECOND_MULTIPLIER), ROTATION) * MULTIPLIER;
    }
    return avalanche(hash ^ samples.size());
}

std::uint64_t pattern_seed(std::uint64_t song_hash, int band_index) {
    return avalanche(song_hash + MULTIPLIER * static_cast<std::uint64_t>(band_index + 1));
}

std::string song_id_text(std::uint64_t song_hash) {
    char digits[HEX_DIGITS + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(song_hash));
    return std::string(digits, HEX_DIGITS);
}

std::optional<std::uint64_t> song_id_from_text(std::string_view text) {
    if (text.size() != HEX_DIGITS) {
        return std::nullopt;
    }
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return std::nullopt;
        }
    }
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value;
}
