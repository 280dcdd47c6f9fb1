// What a running song load shares with the game that started it: the player's cancel and the
// load's progress. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The steps of a download the player is shown.
enum class LoadStage { Downloading, Decoding };

struct LoadProgress {
    LoadStage stage = LoadStage::Downloading;
    std::int64_t downloaded_bytes = 0;
    std::optional<std::int64_t> total_bytes;  // when the server or the manifest tells it
};

struct LoadControl {
    // Set (by the frame loop) when the player cancels; the load stops at its next check, and a
    // child process it runs is killed within 50 ms.
    std::atomic<bool> cancelled{false};
    // Called on the load's thread as the download moves on and when decoding starts.
    std::function<void(const LoadProgress&)> on_progress;
    // The engine's run of a page that this load's resolve began and its download goes on with
    // (on the load's thread only). Held here so that it, and the files it wrote, go with the load
    // however the load ends; declared last, so it ends before `cancelled`, which it reads.
    std::shared_ptr<void> resolved_page;
};
