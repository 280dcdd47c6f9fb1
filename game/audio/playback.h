// The playback outputs: the PortAudio stream of the primary path, the mixer sound, channel and
// position thread of the fallback path, and the status flags the callback hands to the frame
// loop. They play the engine's playback buffer and move its flags and count, which they reach
// through PlaybackShared.
#pragma once

#include <SDL_mixer.h>
#include <portaudio.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/playback_clock.h"
#include "audio/sample_buffers.h"

// Test seam: when set, play_audio takes the mixer path even where PortAudio could play (any
// thread; tests only).
void use_mixer_playback_only(bool enabled);

// PortAudio's status flags of one block as text, e.g. "output underflow, priming output".
std::string describe_callback_status(unsigned long status_flags);

// Status flags of blocks, from the audio callback (one producer) to the frame loop (one
// consumer), without locks or allocation. When the frame loop falls behind by a whole ring, the
// newest statuses are dropped rather than blocking the callback.
class CallbackStatusQueue {
  public:
    // Audio callback only.
    void push(unsigned long status_flags);
    // Frame loop only: the oldest waiting status, or 0 when none waits.
    unsigned long pop();

  private:
    static constexpr std::size_t CAPACITY = 64;
    std::array<std::atomic<unsigned long>, CAPACITY> slots_{};
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> read_{0};
};

// The engine's fields the outputs play from and move; they outlive the Playback.
struct PlaybackShared {
    std::atomic<bool>& is_playing;
    std::atomic<bool>& is_paused;
    std::atomic<std::int64_t>& samples_played;
    SampleSlot& audio_buffer;
    // The factor every sample handed to the output is scaled by (the music volume).
    std::atomic<float>& music_gain;
};

struct Playback;

// What the callback of one stream plays into. An abandoned stream keeps its link, emptied, so a
// callback that still comes finds no playback and plays silence.
struct PlaybackStreamLink {
    std::atomic<Playback*> playback;
};

struct Playback {
    Playback(int sample_rate, PlaybackShared shared)
        : sample_rate(sample_rate), shared(shared), clock(sample_rate) {}

    // The output callback's work for one block. Lock-free, allocation-free, no I/O: status flags
    // are handed to the frame loop, which prints their console line.
    void fill_output_block(float* out, unsigned long frames, unsigned long status_flags);

    // Primary path (frame loop): opens and starts the PortAudio stream; false when no output
    // device takes it.
    bool start_stream();
    // Stops (letting queued blocks play out) and closes the stream; harmless without one. A dead
    // stream is abandoned instead.
    void close_stream();
    // A held stream that has asked for no block for over a second: its server went away.
    bool stream_is_dead() const;

    // Fallback path (frame loop): plays the playback buffer from `first_sample` on as one mixer
    // sound and starts the position thread; prints one line and returns false on failure.
    bool start_mixer(std::int64_t first_sample = 0);
    // Ends the position thread, halts the channel and frees the sound; harmless without one.
    void stop_mixer();
    bool has_mixer_channel() const { return mixer_channel >= 0; }
    // Song samples that have passed through the channel so far (any thread).
    std::int64_t mixer_position() const;
    // The mixer's thread: `bytes` more of the sound passed through the channel.
    void count_mixed_bytes(int bytes);
    // Song samples (at 44,100 Hz) in `bytes` of the mixer's format (any thread).
    std::int64_t song_samples_in(std::uint64_t bytes) const;
    // The channel effect that calls count_mixed_bytes (SDL_mixer's signature).
    static void count_mixed_bytes_effect(int channel, void* stream, int length, void* playback);

    // Frame loop: prints the console line of each change of the status the callback handed
    // over; a status that repeats is counted, and its count printed once it changes or the
    // playback stops (end_status_run).
    void print_statuses();
    void end_status_run();

    const int sample_rate;
    const PlaybackShared shared;

    PaStream* stream = nullptr;
    PlaybackStreamLink* stream_link = nullptr;  // owned while `stream` is held
    // Steady-clock milliseconds of the latest block the callback filled (or of the stream's
    // start): a running stream asks for a block every 23 ms, even while paused, so a long silence
    // means its server has gone away.
    std::atomic<std::int64_t> last_block_ms{0};

    Mix_Chunk* mixer_sound = nullptr;
    std::vector<std::uint8_t> mixer_sound_data;  // the chunk's samples in the mixer's format
    int mixer_channel = -1;
    // The mixer's format; read on the mixer's thread too.
    std::atomic<int> mixer_frequency{44100};
    std::atomic<int> mixer_frame_bytes{4};
    // Bytes of the sound that have passed through the channel; counted on the mixer's thread.
    std::atomic<std::uint64_t> mixer_bytes_played{0};
    // The song sample the mixer sound starts at (written before the sound plays).
    std::atomic<std::int64_t> mixer_first_sample{0};
    std::thread pos_thread;
    std::mutex pos_thread_lock;
    std::condition_variable pos_thread_wake;
    bool pos_thread_stop = false;  // guarded by pos_thread_lock

    CallbackStatusQueue statuses;
    unsigned long shown_status = 0;  // frame loop only, as is status_repeats
    std::int64_t status_repeats = 0;
    // The heard position of the running output: begun by either path, fed by its thread.
    PlaybackClock clock;

  private:
    bool open_mixer_sound(const SampleBuffer& samples, std::size_t first_sample,
                          std::string& error);
    bool play_on_channel(std::string& error);
    void run_position_thread(std::int64_t first_sample, std::int64_t total);
};
