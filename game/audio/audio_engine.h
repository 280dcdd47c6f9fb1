// The game's one audio object: acquires and decodes songs, plays the playback buffer with a
// sample-accurate position, analyses the live spectrum, band-filters songs into levels and
// generates obstacle patterns, and reads live streams.
//
// Threads: the frame loop calls everything except extract_url_info, download_audio_preview,
// read_file_info, decode_file and generate_obstacle_patterns, which the song loading task calls
// on its own thread. The playback callback (PortAudio's thread) and the fallback position thread
// only touch the atomics and the published playback buffer.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "audio/load_control.h"
#include "audio/playback_clock.h"
#include "audio/sample_buffers.h"
#include "audio/song.h"

class LoadedSong;
struct BandFilterSettings;
struct LiveAnalysis;
struct LiveStream;
struct Playback;

// Settled once at program start, before any engine exists: PortAudio loads and initialises.
extern const bool HAS_AUDIO_OUTPUT;

// Whether yt-dlp runs, asked once per process. The answer takes yt-dlp's start-up, about half a
// second, which no start of the game should wait for: the first engine starts the question in the
// background, and a call before the answer is in waits for it. Any thread.
void start_media_extractor_check();
bool has_media_extractor();
// Whether yt-dlp runs, without waiting: false until the answer is in.
bool media_extractor_known_to_run();

// Copies of one live analysis.
struct SpectrumSnapshot {
    std::array<double, 4> band_energies{};
    double overall = 0;
    std::array<bool, 4> beats{};
};

class AudioEngine {
  public:
    explicit AudioEngine(int sample_rate = 44100, int fft_size = 2048);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // --- Acquisition (loading task thread) ---
    // A load builds its song off to the side (the staged song, held by the load's AcquireResult
    // and by nothing in the engine) and publishes it whole on success, so a load that fails, or
    // ends while a level plays, disturbs nothing, and loads that overlap (a cancelled one still
    // winding down, and the next) never share one. Both steps stop early when `control` is
    // cancelled (a child process within 50 ms) and report progress through it.
    //
    // Resolves a page address: starts the page's one yt-dlp run and returns its metadata; refuses
    // live streams and pages that say they are longer than MAX_SONG_SECONDS. The run goes on
    // downloading, held by `control` for the download of the same load (without a control it
    // ends here). The engine's `duration` is left alone: it comes from decoded samples only.
    ResolveResult extract_url_info(const std::string& url, LoadControl* control = nullptr);
    // Starts a yt-dlp run ahead of the next page address (a standby run, in a load directory of
    // its own), which the next extract_url_info takes when it can, so that load does not wait for
    // Python's start; one at a time, replaced once it has ended. Nothing without yt-dlp, nor
    // before the check for it has answered. Quick: the run starts on a thread of its own.
    void prepare_page_run();
    // Downloads the page's whole song (not a preview, despite the name; at most 50 MiB), going
    // on with the run the load's resolve began, if any, then converts and decodes it into a
    // staged song (at most MAX_SONG_SECONDS). The download's deadline follows the size the
    // resolve stated, when it stated one. Prints "Download failed: ..." on failure (not on a
    // cancel).
    AcquireResult download_audio_preview(const std::string& url, LoadControl* control = nullptr,
                                         std::optional<std::int64_t> stated_bytes = {});
    // A file on this computer, read by ffmpeg's own probe (no extractor is involved): its title
    // tag, else its name without extension, and its artist tag, else "Local file", as the
    // descriptor. A path naming nothing, a folder or device, a file that cannot be read, one
    // without audio, and one whose container says it is longer than MAX_SONG_SECONDS are
    // refused, each with its own text.
    ResolveResult read_file_info(const std::string& path, LoadControl* control = nullptr);
    // Converts and decodes the file into a staged song as a download's song is; the file is
    // only read. Prints "Loading the file failed: ..." on failure (not on a cancel).
    AcquireResult decode_file(const std::string& path, LoadControl* control = nullptr);
    // Installs a staged song as the current song and sets `duration` from its samples, in one
    // step; nothing for null. The loading task calls it under the game's state_lock, together
    // with the song's patterns and descriptor.
    void publish_song(std::shared_ptr<LoadedSong> song);
    // Whether `ffmpeg -version` runs and exits 0.
    bool has_ffmpeg() const;
    // Program exit (frame loop): stops playback, the live stream and every child process, and
    // deletes the private directory with whatever is in it.
    void cleanup();

    // --- Playback (frame loop) ---
    // Plays the playback buffer from its first sample; false when it is empty or no output plays.
    bool play_audio();
    void stop_audio();
    // Both return the paused flag afterwards, not whether the call succeeded.
    bool pause_audio();
    bool resume_audio();
    // Playback position in seconds, the level clock: the sample the listener hears (the samples
    // handed to the output less its latency, moving smoothly between blocks, never backwards), 0
    // with an empty playback buffer, capped at the playback buffer's length (what the level that
    // plays holds, whatever a load published since). Without a running output, the samples
    // handed over. Being called every frame of play, it also prints the status lines the output
    // callback handed over and hands the song from a dead output stream to the mixer.
    double get_position();
    // The last reading of the level clock behind get_position (frame loop; tests and tools).
    ClockReading last_clock_reading() const;
    // The running output's latency in milliseconds; 0 while none runs (frame loop).
    double output_latency_ms() const;
    // The loudness of what plays, 0 (silent) to 1 (as decoded); the live analysis and the
    // patterns read the samples themselves and are unaffected (frame loop).
    void set_music_volume(double gain);

    // --- Live spectrum (frame loop) ---
    std::optional<SpectrumSnapshot> analyze_fft();
    double get_current_band_energy(int band_index) const;

    // --- Band filter and patterns (any thread; each call works on the song it started with) ---
    // A song's four bands are filtered once, by the first call that needs them (the loading
    // task's first pattern generation); after that only what a level plays of each band stays.
    //
    // The part of the current song's band-filtered copy that a level plays: its first quarter
    // plus the samples the output blocks and the live analysis read past it (the whole copy for
    // a short song), shared and never changed, so a level start installs it without a copy.
    // Empty when no song is loaded.
    SharedSamples get_filtered_audio(int band_index);
    // The patterns of the current song's band.
    std::vector<ObstaclePattern> generate_obstacle_patterns(int band_index);
    // The patterns of a staged song's band (the loading task, before it publishes the song).
    std::vector<ObstaclePattern> generate_obstacle_patterns(LoadedSong& song, int band_index);
    double get_band_level_duration(int band_index, std::optional<double> total_duration = {}) const;

    // --- Live stream reader (frame loop) ---
    bool stream_from_url(const std::string& url);
    void stop_stream();

    // --- The current song and the published sample buffers (see sample_buffers.h) ---
    // Decoded samples of the current song (any thread).
    std::size_t song_length() const;
    // The current song's decoded samples while the engine still holds them: until its bands are
    // filtered, after which it is empty (any thread).
    SharedSamples song_buffer() const;
    SharedSamples audio_buffer() const { return audio_buffer_.load(); }
    SharedSamples stream_buffer() const { return stream_buffer_.load(); }
    // Installs decoded samples as the current song, for the band filter and the pattern
    // generator (any thread; tests, tools and benchmarks).
    void set_song_buffer(SharedSamples samples);
    // Installs a new playback buffer (level start, frame loop).
    void set_audio_buffer(SharedSamples samples) { audio_buffer_.store(std::move(samples)); }
    // Frees replaced playback arrays that no callback can still be reading (frame loop).
    void release_retired_buffers() { audio_buffer_.release_retired(); }

    // Fields.
    const int sample_rate;
    const int fft_size;
    std::atomic<bool> is_playing{false};
    std::atomic<bool> is_paused{false};
    std::atomic<double> duration{0.0};
    std::atomic<std::int64_t> samples_played{0};
    // The factor every sample handed to the output is scaled by (set_music_volume).
    std::atomic<float> music_gain{1.0f};
    std::array<double, 4> band_energies{};
    double overall_energy = 0;
    std::array<bool, 4> beat_detected{};
    std::array<std::deque<double>, 4> energy_history;
    const double beat_threshold = 1.5;
    const std::array<std::pair<double, double>, 4> band_ranges{
        {{20, 250}, {250, 2000}, {2000, 6000}, {6000, 22050}}};
    std::vector<double> freq_bins;
    std::atomic<bool> stop_flag{false};
    std::optional<std::string> downloaded_path;

    // The output callback's work for one block; public so tests can drive it directly.
    // Lock-free, allocation-free, no I/O: status flags are handed to the frame loop, which
    // prints their console line.
    void fill_output_block(float* out, unsigned long frames, unsigned long status_flags);

  private:
    // What a load's first step leaves for conversion: a file, removed once converted when it is
    // the load's own download; `converted` when it has been converted into the load's WAV already.
    struct SongFile {
        std::string path;
        bool scratch = false;
        bool converted = false;
    };
    using FetchSong = std::function<std::variant<SongFile, ErrorRecord>(
        const std::string& directory, const std::string& wav)>;
    // A load in a directory of its own, removed with everything in it however the load ends:
    // `fetch` provides the song's file, which is then converted into `wav` (unless `fetch` did),
    // decoded and staged (at most MAX_SONG_SECONDS). Prints "{failure_label}: ..." on failure
    // (not on a cancel).
    AcquireResult acquire_song(const char* failure_label, LoadControl* control,
                               const FetchSong& fetch);
    // The private directory, made on first use; the error record when it cannot be made.
    std::optional<ErrorRecord> ensure_private_directory(std::string& path);
    // A fresh path inside it for one download's files.
    std::optional<ErrorRecord> next_load_directory(std::string& path);
    // A page whose one run of yt-dlp began with its resolve and goes on into its download.
    struct PendingPage;
    // The page the load of `control` resolved, handed over when it is `url`'s; else null. Either
    // way the load holds it no longer.
    std::shared_ptr<PendingPage> take_pending_page(const std::string& url, LoadControl* control);
    // The prepared page run, given `url` and the cancel of `control`; null when there is none or
    // it cannot take this address.
    std::shared_ptr<PendingPage> take_prepared_page(const std::string& url, LoadControl* control);
    void print_pending_status_lines();
    // The song sample the listener hears now (frame loop).
    double heard_sample();
    void hand_dead_stream_to_mixer();
    // Gives the fallback's channel the music volume, when one plays.
    void apply_mixer_volume();
    std::shared_ptr<LoadedSong> current_song() const;
    BandFilterSettings band_filter_settings() const;

    mutable std::mutex songs_lock_;
    std::shared_ptr<LoadedSong> current_song_;  // guarded by songs_lock_; never null
    SampleSlot audio_buffer_;
    SampleSlot stream_buffer_;
    std::unique_ptr<Playback> playback_;
    std::unique_ptr<LiveStream> stream_;
    std::unique_ptr<LiveAnalysis> live_analysis_;
    // The private directory, made on first use, and its owner lock; guarded by the acquisition's
    // lock.
    std::string cache_dir_;
    int cache_dir_lock_ = -1;
    int loads_started_ = 0;
    std::mutex prepared_lock_;
    std::shared_ptr<PendingPage> prepared_page_;  // guarded by prepared_lock_
};
