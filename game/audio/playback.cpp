// Playback of the playback buffer and its sample-accurate position: the PortAudio callback stream
// first, the SDL2_mixer sound (playback_mixer.cpp) when PortAudio cannot play.
#include "audio/playback.h"

#include "audio/audio_engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>

#include "platform/log/library_log.h"

namespace {

// PortAudio probes ALSA and JACK as it starts; their messages go to the game's log.
bool initialise_portaudio() {
    library_log::route_library_messages();
    return Pa_Initialize() == paNoError;
}

std::atomic<bool> mixer_playback_only{false};

constexpr unsigned long FRAMES_PER_BLOCK = 1024;

// A stream that has asked for no block for this long is taken as dead: stopping or closing it
// would wait for a callback that never comes (a JACK server that was killed), so it is abandoned.
constexpr std::int64_t DEAD_STREAM_MS = 1000;

// The stream's own report of the time from handing a sample over to hearing it, in samples.
std::int64_t reported_latency(PaStream* stream, int sample_rate) {
    const PaStreamInfo* info = Pa_GetStreamInfo(stream);
    return info == nullptr ? 0 : std::llround(info->outputLatency * sample_rate);
}

std::int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// PortAudio's thread. The callback's contract: no lock, no allocation, no I/O, bounded work.
int output_callback(const void* /*input*/, void* output, unsigned long frames,
                    const PaStreamCallbackTimeInfo* /*time_info*/,
                    PaStreamCallbackFlags status_flags, void* link) {
    Playback* playback = static_cast<PlaybackStreamLink*>(link)->playback.load();
    if (playback == nullptr) {
        std::fill_n(static_cast<float*>(output), frames, 0.0f);
        return paContinue;
    }
    playback->fill_output_block(static_cast<float*>(output), frames, status_flags);
    return paContinue;
}

}  // namespace

const bool HAS_AUDIO_OUTPUT = initialise_portaudio();

void use_mixer_playback_only(bool enabled) {
    mixer_playback_only = enabled;
}

std::string describe_callback_status(unsigned long status_flags) {
    static constexpr std::pair<unsigned long, const char*> NAMES[] = {
        {paInputUnderflow, "input underflow"},   {paInputOverflow, "input overflow"},
        {paOutputUnderflow, "output underflow"}, {paOutputOverflow, "output overflow"},
        {paPrimingOutput, "priming output"},
    };
    std::string text;
    for (const auto& [flag, name] : NAMES) {
        if (status_flags & flag) {
            text += text.empty() ? "" : ", ";
            text += name;
        }
    }
    return text;
}

void CallbackStatusQueue::push(unsigned long status_flags) {
    const std::uint64_t written = written_.load(std::memory_order_relaxed);
    if (written - read_.load(std::memory_order_acquire) >= CAPACITY) {
        return;
    }
    slots_[written % CAPACITY].store(status_flags, std::memory_order_relaxed);
    written_.store(written + 1, std::memory_order_release);
}

unsigned long CallbackStatusQueue::pop() {
    const std::uint64_t read = read_.load(std::memory_order_relaxed);
    if (read == written_.load(std::memory_order_acquire)) {
        return 0;
    }
    const unsigned long status_flags = slots_[read % CAPACITY].load(std::memory_order_relaxed);
    read_.store(read + 1, std::memory_order_release);
    return status_flags;
}

bool Playback::start_stream() {
    if (Pa_GetDefaultOutputDevice() == paNoDevice) {
        return false;
    }
    stream_link = new PlaybackStreamLink{this};
    PaError error = Pa_OpenDefaultStream(&stream, 0, 1, paFloat32, sample_rate, FRAMES_PER_BLOCK,
                                         output_callback, stream_link);
    if (error == paNoError) {
        last_block_ms = steady_ms();
        clock.begin(shared.samples_played.load(), reported_latency(stream, sample_rate),
                    playback_clock_now_ns());
        error = Pa_StartStream(stream);
    }
    if (error != paNoError) {
        std::cout << "Audio output stream failed: " << Pa_GetErrorText(error)
                  << "; playing through the mixer" << std::endl;
        close_stream();
        return false;
    }
    return true;
}

bool Playback::stream_is_dead() const {
    return stream != nullptr && steady_ms() - last_block_ms.load() > DEAD_STREAM_MS;
}

void Playback::close_stream() {
    if (stream_link == nullptr) {
        return;
    }
    if (stream_is_dead()) {
        // Deliberately leaked with its link: nothing of the engine is reachable through them.
        std::cout << "Audio output stopped responding; its stream is abandoned" << std::endl;
        stream_link->playback = nullptr;
        stream_link = nullptr;
        stream = nullptr;
        return;
    }
    if (stream != nullptr) {
        if (Pa_IsStreamStopped(stream) == 0) {
            Pa_StopStream(stream);
        }
        Pa_CloseStream(stream);
    }
    delete stream_link;
    stream_link = nullptr;
    stream = nullptr;
}

// A server that falls behind flags block after block: one line per change, not one per block.
void Playback::print_statuses() {
    while (const unsigned long status_flags = statuses.pop()) {
        if (status_flags == shown_status) {
            ++status_repeats;
            continue;
        }
        end_status_run();
        std::cout << "Audio callback status: " << describe_callback_status(status_flags)
                  << std::endl;
        shown_status = status_flags;
    }
}

void Playback::end_status_run() {
    if (status_repeats > 0) {
        std::cout << "Audio callback status: " << describe_callback_status(shown_status) << ", in "
                  << status_repeats + 1 << " blocks" << std::endl;
    }
    shown_status = 0;
    status_repeats = 0;
}

void AudioEngine::fill_output_block(float* out, unsigned long frames, unsigned long status_flags) {
    playback_->fill_output_block(out, frames, status_flags);
}

void Playback::fill_output_block(float* out, unsigned long frames, unsigned long status_flags) {
    last_block_ms = steady_ms();
    if (status_flags != 0) {
        statuses.push(status_flags);
    }
    if (shared.is_paused) {
        std::fill(out, out + frames, 0.0f);
        return;
    }
    // Silence after the song's end counts too: the end is heard through it.
    clock.advance(static_cast<std::int64_t>(frames), playback_clock_now_ns());
    const SampleBuffer* samples = shared.audio_buffer.enter_callback();
    const auto length = static_cast<std::int64_t>(samples->size());
    const std::int64_t start = shared.samples_played.load();
    const std::int64_t end = start + static_cast<std::int64_t>(frames);
    if (start >= length) {
        std::fill(out, out + frames, 0.0f);
        shared.is_playing = false;
        shared.audio_buffer.exit_callback();
        return;
    }
    const std::int64_t taken = std::min(end, length) - start;
    shared.samples_played = end;
    const float gain = shared.music_gain.load(std::memory_order_relaxed);
    std::transform(samples->data() + start, samples->data() + start + taken, out,
                   [gain](float sample) { return sample * gain; });
    shared.audio_buffer.exit_callback();
    if (taken < static_cast<std::int64_t>(frames)) {
        std::fill(out + taken, out + frames, 0.0f);
        shared.is_playing = false;
    }
}

bool AudioEngine::play_audio() {
    if (audio_buffer()->empty()) {
        return false;
    }
    is_playing = true;
    is_paused = false;
    samples_played = 0;
    playback_->close_stream();
    playback_->stop_mixer();
    playback_->clock.reset();
    if (HAS_AUDIO_OUTPUT && !mixer_playback_only && playback_->start_stream()) {
        return true;
    }
    // No PortAudio, or no output device behind it: the mixer still gives sound and a moving clock.
    if (playback_->start_mixer()) {
        apply_mixer_volume();
        return true;
    }
    is_playing = false;
    playback_->clock.stop();
    return false;
}

void AudioEngine::stop_audio() {
    is_playing = false;
    playback_->clock.stop();
    playback_->close_stream();
    playback_->stop_mixer();
    audio_buffer_.release_retired();
    print_pending_status_lines();
    playback_->end_status_run();
}

bool AudioEngine::pause_audio() {
    if (is_playing) {
        is_paused = true;
        if (playback_->has_mixer_channel()) {
            Mix_Pause(playback_->mixer_channel);
        }
    }
    return is_paused;
}

bool AudioEngine::resume_audio() {
    is_paused = false;
    if (playback_->has_mixer_channel()) {
        Mix_Resume(playback_->mixer_channel);
    }
    return is_paused;
}

// A stream whose server went away asks for no more blocks, and the position would stand still:
// the song plays on through the mixer from where the stream stopped.
void AudioEngine::hand_dead_stream_to_mixer() {
    if (!playback_->stream_is_dead()) {
        return;
    }
    playback_->close_stream();
    const std::int64_t stopped_at = samples_played.load();
    if (!is_playing || stopped_at >= static_cast<std::int64_t>(audio_buffer()->size()) ||
        !playback_->start_mixer(stopped_at)) {
        is_playing = false;
        return;
    }
    apply_mixer_volume();
    if (is_paused) {
        Mix_Pause(playback_->mixer_channel);
    }
}

void AudioEngine::set_music_volume(double gain) {
    music_gain = static_cast<float>(std::clamp(gain, 0.0, 1.0));
    apply_mixer_volume();
}

void AudioEngine::apply_mixer_volume() {
    if (playback_->has_mixer_channel()) {
        Mix_Volume(playback_->mixer_channel,
                   static_cast<int>(std::lround(music_gain.load() * MIX_MAX_VOLUME)));
    }
}

// Called every frame of play, so it is also where the callback's status lines reach the console
// and where a dead stream is replaced.
double AudioEngine::get_position() {
    playback_->print_statuses();
    hand_dead_stream_to_mixer();
    const std::size_t playing = audio_buffer()->size();
    if (playing == 0) {
        return 0.0;
    }
    // Capped at the length of what plays, not at `duration`: a load that ends during a level
    // publishes a new song's duration, and a shorter one would stop the level's clock.
    return std::min(heard_sample(), static_cast<double>(playing)) / sample_rate;
}

// Without a running output nothing is heard ahead or behind: the count handed over stands (tests
// and tools drive the position that way).
double AudioEngine::heard_sample() {
    PlaybackClock& clock = playback_->clock;
    if (!clock.running()) {
        return static_cast<double>(samples_played.load());
    }
    return clock.read(playback_clock_now_ns()).heard;
}

ClockReading AudioEngine::last_clock_reading() const {
    return playback_->clock.last_reading();
}

double AudioEngine::output_latency_ms() const {
    const PlaybackClock& clock = playback_->clock;
    return clock.running() ? 1000.0 * static_cast<double>(clock.latency()) / sample_rate : 0.0;
}

void AudioEngine::print_pending_status_lines() {
    playback_->print_statuses();
}
