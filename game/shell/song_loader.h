// The song loading task's view of the outside world, as an interface so tests can put a fake in
// the engine's place.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/load_control.h"
#include "audio/song.h"

class AudioEngine;

// What the song loading task asks of the outside world: the engine's acquisition operations,
// which take seconds to minutes, and the pause that keeps "Ready!" on screen. Called on the
// tasks' threads only (a cancelled task may still be winding down while the next one runs, each
// with a song of its own), and never under state_lock except publish_song, which only swaps
// pointers; prepare_page_load alone is the frame loop's. Tests put a fake in the engine's place.
class SongLoadBackend {
  public:
    virtual ~SongLoadBackend() = default;
    // The song address screen has opened: a page's load may start ahead of its address (frame
    // loop, under state_lock; quick).
    virtual void prepare_page_load() = 0;
    // Both stop early when `control` is cancelled, and report progress through it.
    virtual ResolveResult extract_url_info(const std::string& url, LoadControl& control) = 0;
    // The whole song, despite the name: staged in the result unless it holds a failure. Given
    // the size the resolve stated, for the download's deadline.
    virtual AcquireResult download_audio_preview(const std::string& url,
                                                 std::optional<std::int64_t> stated_bytes,
                                                 LoadControl& control) = 0;
    // A file on this computer, in place of a page: its tags as the descriptor, then its audio
    // converted, decoded and staged; the same stops and failures.
    virtual ResolveResult read_file_info(const std::string& path, LoadControl& control) = 0;
    virtual AcquireResult decode_file(const std::string& path, LoadControl& control) = 0;
    // Analyses a song the download staged.
    virtual std::vector<ObstaclePattern> generate_obstacle_patterns(LoadedSong& song,
                                                                    int band_index) = 0;
    // A staged song becomes the current one. A load that fails or is cancelled publishes
    // nothing; dropping its AcquireResult frees its song.
    virtual void publish_song(std::shared_ptr<LoadedSong> song) = 0;
    virtual void hold_ready(std::chrono::milliseconds duration) = 0;
};

// The engine's acquisition operations and a real sleep.
std::shared_ptr<SongLoadBackend> make_engine_song_loader(std::shared_ptr<AudioEngine> engine);
