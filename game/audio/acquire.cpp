// Song acquisition: resolving a page, downloading and decoding its audio, the FFmpeg probe and
// the clean-up at exit.
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>

#include "audio/acquire.h"
#include "audio/filter.h"
#include "platform/audio_decoder.h"
#include "platform/media_extractor.h"
#include "platform/subprocess.h"

const bool HAS_MEDIA_EXTRACTOR = media_extractor::is_available();

namespace {

constexpr const char* CACHE_FILE_STEM = "vantorix_audio_cache";
constexpr const char* CACHE_FILE_NAME = "vantorix_audio_cache.wav";
// Longer songs are refused at decoding, before their samples fill memory.
constexpr double LONGEST_SONG_SECONDS = 60 * 60;
constexpr const char* EXTRACTOR_MISSING =
    "yt-dlp is not installed. Install it with: sudo apt install yt-dlp";

// Guards every engine's cache directory and downloaded_path: the loading task sets them while
// cleanup may run on the frame loop.
std::mutex cache_lock;

struct MadeDirectory {
    std::string path;   // empty on failure
    std::string error;  // why, on failure
};

// A fresh directory only this user can enter, in the system temporary directory. A predictable
// name there could be created first by someone else, as a link.
MadeDirectory make_private_directory() {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) {
        return {"", "no temporary directory: " + error.message()};
    }
    std::string pattern = (temporary / "vantorix-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {"",
                "cannot create a directory in " + temporary.string() + ": " + std::strerror(errno)};
    }
    return {pattern, ""};
}

// Makes the engine's private directory on first use; returns the failure's text, if any. Called
// with cache_lock held.
std::string ensure_cache_directory(std::string& cache_dir) {
    if (!cache_dir.empty()) {
        return "";
    }
    MadeDirectory made = make_private_directory();
    cache_dir = made.path;
    return made.error;
}

bool report_download_failure(const std::string& error) {
    std::cout << "Download failed: " << error << std::endl;
    return false;
}

}  // namespace

SongDescriptor song_descriptor_from(const media_extractor::Metadata& metadata) {
    SongDescriptor descriptor;
    descriptor.url = metadata.audio_url;
    descriptor.title = metadata.title.value_or("Unknown");
    if (metadata.duration) {
        descriptor.duration = {metadata.duration->value, metadata.duration->is_integer};
    }
    descriptor.uploader = metadata.uploader.value_or("Unknown");
    descriptor.thumbnail = metadata.thumbnail;
    descriptor.extractor = metadata.extractor.value_or("unknown");
    return descriptor;
}

std::string AudioEngine::cache_file_path() {
    return cache_dir_.empty() ? "" : (std::filesystem::path(cache_dir_) / CACHE_FILE_NAME).string();
}

ResolveResult AudioEngine::extract_url_info(const std::string& url) {
    if (!HAS_MEDIA_EXTRACTOR) {
        return ErrorRecord{EXTRACTOR_MISSING};
    }
    media_extractor::Settings settings;
    {
        std::lock_guard guard(cache_lock);
        if (std::string error = ensure_cache_directory(cache_dir_); !error.empty()) {
            return ErrorRecord{error};
        }
        settings.working_directory = cache_dir_;
    }
    const media_extractor::ResolveOutcome outcome = media_extractor::resolve(url, settings);
    if (!outcome.metadata) {
        return ErrorRecord{outcome.error};
    }
    return song_descriptor_from(*outcome.metadata);
}

bool AudioEngine::download_audio_preview(const std::string& url) {
    if (!HAS_MEDIA_EXTRACTOR) {
        return false;
    }
    media_extractor::Settings settings;
    std::string path;
    {
        std::lock_guard guard(cache_lock);
        if (std::string error = ensure_cache_directory(cache_dir_); !error.empty()) {
            return report_download_failure(error);
        }
        settings.working_directory = cache_dir_;
        path = cache_file_path();
        downloaded_path = path;
    }
    if (std::string error = media_extractor::download_wav(url, CACHE_FILE_STEM, settings);
        !error.empty()) {
        return report_download_failure(error);
    }
    audio_decoder::DecodeOutcome decoded =
        audio_decoder::decode_file(path, sample_rate, LONGEST_SONG_SECONDS);
    // The song is in memory now (or never will be): the WAV, as large as the song again, goes.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    if (!decoded.ok) {
        return report_download_failure(decoded.error);
    }
    auto song = std::make_shared<LoadedSong>(
        std::make_shared<const SampleBuffer>(std::move(decoded.samples)));
    std::lock_guard guard(songs_lock_);
    staged_song_ = std::move(song);
    return true;
}

void AudioEngine::publish_staged_song() {
    std::lock_guard guard(songs_lock_);
    if (!staged_song_) {
        return;
    }
    duration = static_cast<double>(staged_song_->length()) / sample_rate;
    current_song_ = std::move(staged_song_);
}

void AudioEngine::discard_staged_song() {
    std::lock_guard guard(songs_lock_);
    staged_song_.reset();
}

bool AudioEngine::has_ffmpeg() const {
    subprocess::Options options;
    options.argv = {"ffmpeg", "-version"};
    return subprocess::run_to_completion(options).status.succeeded();
}

void AudioEngine::cleanup() {
    stop_audio();
    stop_stream();
    // An extractor still downloading for a loading task must not outlive the game.
    subprocess::terminate_all_children();
    std::lock_guard guard(cache_lock);
    std::error_code ignored;
    if (downloaded_path) {
        std::filesystem::remove(*downloaded_path, ignored);
    }
    if (!cache_dir_.empty()) {
        std::filesystem::remove_all(cache_dir_, ignored);
        cache_dir_.clear();
    }
}
