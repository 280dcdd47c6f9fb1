// A song's identity: a fast 64-bit hash of its decoded samples. The same audio decodes to the
// same samples on every load, whether it came from a page or a file, so the hash names the song
// for its bests and recent entry, and seeds its obstacle patterns. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "audio/sample_buffers.h"

// The hash of the samples' bit patterns and their count (not a cryptographic hash).
std::uint64_t content_hash(const SampleBuffer& samples);

// The seed of band `band_index`'s pattern draws for a song of this hash.
std::uint64_t pattern_seed(std::uint64_t song_hash, int band_index);

// The hash as 16 lower-case hexadecimal digits, as it is stored; and back (none for any other
// text).
std::string song_id_text(std::uint64_t song_hash);
std::optional<std::uint64_t> song_id_from_text(std::string_view text);
