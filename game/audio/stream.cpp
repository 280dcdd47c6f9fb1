// The live stream reader: FFmpeg decodes an address to raw mono float samples on a pipe, and a
// reader thread keeps the most recent ten seconds of them in stream_buffer.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/stream.h"
#include "platform/programs/ffmpeg_arguments.h"

namespace {

constexpr int STREAM_SECONDS = 10;
constexpr std::size_t BYTES_PER_SAMPLE = 4;

// The pipe carries 32-bit little-endian floats whatever this machine's byte order is.
float little_endian_float(const unsigned char* bytes) {
    const std::uint32_t bits = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                               std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
    return std::bit_cast<float>(bits);
}

// The newest `capacity` samples of `previous` followed by `incoming`.
SharedSamples rolled(const SampleBuffer& previous, const SampleBuffer& incoming,
                     std::size_t capacity) {
    const std::size_t fresh = std::min(incoming.size(), capacity);
    const std::size_t kept = std::min(previous.size(), capacity - fresh);
    auto next = std::make_shared<SampleBuffer>();
    next->reserve(kept + fresh);
    next->insert(next->end(), previous.end() - static_cast<std::ptrdiff_t>(kept), previous.end());
    next->insert(next->end(), incoming.end() - static_cast<std::ptrdiff_t>(fresh), incoming.end());
    return next;
}

// Reader thread: reads whole chunks until the output ends or a stop is asked for, publishing the
// rolling buffer after each. A trailing partial sample (the child was ended mid-write) is dropped.
void read_stream(subprocess::ChildProcess& ffmpeg, const std::atomic<bool>& stop_flag,
                 SampleSlot& stream_buffer, std::size_t chunk_bytes, std::size_t capacity) {
    std::vector<unsigned char> chunk(chunk_bytes);
    SampleBuffer incoming;
    SharedSamples current = stream_buffer.load();
    while (!stop_flag.load()) {
        const std::size_t count = ffmpeg.read_output_fully(chunk.data(), chunk.size());
        if (count == 0) {
            break;
        }
        incoming.resize(count / BYTES_PER_SAMPLE);
        for (std::size_t i = 0; i < incoming.size(); ++i) {
            incoming[i] = little_endian_float(&chunk[i * BYTES_PER_SAMPLE]);
        }
        current = rolled(*current, incoming, capacity);
        stream_buffer.store(current);
        // No audio callback reads this slot, so every replaced array can go at once.
        stream_buffer.release_retired();
    }
}

// ffmpeg's opening for an address: a web address with the web protocols only, anything without
// a scheme (or naming an existing file) as a local file; any other scheme (rtsp, data, concat, ...)
// is refused.
std::optional<std::vector<std::string>> stream_reading(const std::string& address) {
    static const std::regex scheme("^([A-Za-z][A-Za-z0-9+.-]*):");
    std::smatch match;
    std::error_code ignored;
    // A file named "a:b.wav" is a file, not a scheme.
    if (!std::regex_search(address, match, scheme) || std::filesystem::exists(address, ignored)) {
        return ffmpeg_arguments::reading("ffmpeg", ffmpeg_arguments::LOCAL_FILES,
                                         ffmpeg_arguments::file_address(address));
    }
    std::string name = match[1].str();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name == "http" || name == "https") {
        return ffmpeg_arguments::reading("ffmpeg", ffmpeg_arguments::WEB, address);
    }
    if (name == "file") {
        return ffmpeg_arguments::reading("ffmpeg", ffmpeg_arguments::LOCAL_FILES, address);
    }
    return std::nullopt;
}

}  // namespace

bool AudioEngine::stream_from_url(const std::string& url) {
    if (!has_ffmpeg()) {
        std::cout << "ffmpeg required for streaming" << std::endl;
        return false;
    }
    if (!stream_) {
        stream_ = std::make_unique<LiveStream>();
    }
    stream_->end();
    stop_flag = false;
    stream_buffer_.store(nullptr);
    stream_buffer_.release_retired();

    const std::optional<std::vector<std::string>> reading = stream_reading(url);
    if (!reading) {
        std::cout << "Stream error: only web addresses (http, https) and local files can be "
                     "streamed"
                  << std::endl;
        return false;
    }
    subprocess::Options options;
    options.working_directory = "/";  // it writes nothing but its pipe
    options.max_file_bytes = 0;
    options.confinement = subprocess::Confinement::untrusted_input;
    options.argv = *reading;
    options.argv.insert(options.argv.end(), {"-vn", "-f", "f32le", "-acodec", "pcm_f32le", "-ac",
                                             "1", "-ar", std::to_string(sample_rate), "pipe:1"});
    subprocess::SpawnResult spawned = subprocess::ChildProcess::spawn(options);
    if (!spawned.child) {
        std::cout << "Stream error: " << spawned.error << std::endl;
        return false;
    }
    stream_->ffmpeg_process = std::move(spawned.child);

    const std::size_t chunk_bytes = static_cast<std::size_t>(fft_size) * BYTES_PER_SAMPLE * 4;
    const std::size_t capacity = static_cast<std::size_t>(sample_rate) * STREAM_SECONDS;
    try {
        stream_->stream_thread =
            std::thread(read_stream, std::ref(*stream_->ffmpeg_process), std::cref(stop_flag),
                        std::ref(stream_buffer_), chunk_bytes, capacity);
    } catch (const std::system_error& failure) {
        stream_->end();
        std::cout << "Stream error: " << failure.what() << std::endl;
        return false;
    }
    return true;
}

void AudioEngine::stop_stream() {
    stop_flag = true;
    is_playing = false;
    if (stream_) {
        stream_->end();
    }
}
