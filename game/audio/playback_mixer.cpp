// The fallback playback path: the playback buffer (all of it, or the rest of it when a dead stream
// hands over) as one SDL2_mixer sound on one channel, and a position thread that follows the
// channel.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <iostream>

#include "audio/playback.h"

namespace {

constexpr int MIXER_FREQUENCY = 44100;
constexpr int MIXER_CHUNK_FRAMES = 1024;
constexpr auto POSITION_POLL = std::chrono::milliseconds(50);

bool open_mixer(std::string& error) {
    if (Mix_QuerySpec(nullptr, nullptr, nullptr) != 0) {
        return true;
    }
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    if (Mix_OpenAudio(MIXER_FREQUENCY, AUDIO_S16SYS, 1, MIXER_CHUNK_FRAMES) != 0) {
        error = Mix_GetError();
        return false;
    }
    return true;
}

// A channel that plays nothing, or else the one whose sound has played longest.
int choose_channel() {
    const int channels = Mix_AllocateChannels(-1);
    for (int channel = 0; channel < channels; ++channel) {
        if (Mix_Playing(channel) == 0) {
            return channel;
        }
    }
    return Mix_GroupOldest(-1);
}

}  // namespace

// The sound is made in 16-bit mono at 44,100 Hz and then converted to whatever format the mixer
// runs in (the game opens it in stereo), so the song keeps its own speed and pitch.
bool Playback::open_mixer_sound(const SampleBuffer& samples, std::size_t first_sample,
                                std::string& error) {
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    SDL_AudioCVT conversion;
    if (SDL_BuildAudioCVT(&conversion, AUDIO_S16SYS, 1, MIXER_FREQUENCY, format,
                          static_cast<Uint8>(channels), frequency) < 0) {
        error = SDL_GetError();
        return false;
    }
    const std::size_t count = samples.size() - std::min(first_sample, samples.size());
    // The song's end reaches the listener a mix buffer after it is mixed: silence carries it.
    const std::size_t mono_bytes = (count + MIXER_CHUNK_FRAMES) * sizeof(Sint16);
    mixer_sound_data.assign(mono_bytes * std::max(conversion.len_mult, 1), 0);
    auto* mono = reinterpret_cast<Sint16*>(mixer_sound_data.data());
    for (std::size_t i = 0; i < count; ++i) {
        mono[i] =
            static_cast<Sint16>(std::clamp(samples[first_sample + i], -1.0f, 1.0f) * 32767.0f);
    }
    std::size_t sound_bytes = mono_bytes;
    if (conversion.needed) {
        conversion.buf = mixer_sound_data.data();
        conversion.len = static_cast<int>(mono_bytes);
        if (SDL_ConvertAudio(&conversion) != 0) {
            error = SDL_GetError();
            return false;
        }
        sound_bytes = static_cast<std::size_t>(conversion.len_cvt);
    }
    mixer_frequency = frequency;
    mixer_frame_bytes = static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8) * channels;
    mixer_sound = Mix_QuickLoad_RAW(mixer_sound_data.data(), static_cast<Uint32>(sound_bytes));
    if (!mixer_sound) {
        error = Mix_GetError();
        return false;
    }
    return true;
}

bool Playback::play_on_channel(std::string& error) {
    const int channel = choose_channel();
    // Halting first clears effects left from an earlier sound, so the counter sees only ours.
    Mix_HaltChannel(channel);
    mixer_bytes_played = 0;
    if (Mix_RegisterEffect(channel, count_mixed_bytes_effect, nullptr, this) == 0 ||
        Mix_PlayChannel(channel, mixer_sound, 0) < 0) {
        error = Mix_GetError();
        return false;
    }
    mixer_channel = channel;
    return true;
}

// The mixer's thread: the sound's bytes that pass through the channel. Paused channels are not
// mixed, so the count stays exact across pauses.
void Playback::count_mixed_bytes_effect(int /*channel*/, void* /*stream*/, int length,
                                        void* playback) {
    static_cast<Playback*>(playback)->count_mixed_bytes(length);
}

// One mix of the channel is one block handed to the output. The device plays a whole mix buffer
// before it takes the next, so the largest block is the latency.
void Playback::count_mixed_bytes(int bytes) {
    const std::uint64_t played = mixer_bytes_played.fetch_add(bytes) + bytes;
    const std::int64_t block = song_samples_in(static_cast<std::uint64_t>(bytes));
    const HandedBlock last = clock.last_report();
    clock.handed_up_to(mixer_first_sample.load() + song_samples_in(played), block,
                       std::max(last.latency, block), playback_clock_now_ns());
}

std::int64_t Playback::song_samples_in(std::uint64_t bytes) const {
    const auto frames =
        static_cast<std::int64_t>(bytes / static_cast<std::uint64_t>(mixer_frame_bytes.load()));
    return frames * MIXER_FREQUENCY / mixer_frequency.load();
}

std::int64_t Playback::mixer_position() const {
    return song_samples_in(mixer_bytes_played.load());
}

bool Playback::start_mixer(std::int64_t first_sample) {
    const SharedSamples samples = shared.audio_buffer.load();
    std::string error;
    mixer_first_sample = first_sample;
    clock.begin(first_sample, 0, playback_clock_now_ns());
    if (!open_mixer(error) ||
        !open_mixer_sound(*samples, static_cast<std::size_t>(first_sample), error) ||
        !play_on_channel(error)) {
        std::cout << "Fallback audio output failed: " << error << std::endl;
        stop_mixer();
        return false;
    }
    shared.is_playing = true;
    pos_thread_stop = false;
    pos_thread =
        std::thread([this, first_sample, total = static_cast<std::int64_t>(samples->size())] {
            run_position_thread(first_sample, total);
        });
    return true;
}

void Playback::run_position_thread(std::int64_t first_sample, std::int64_t total) {
    std::unique_lock lock(pos_thread_lock);
    while (shared.is_playing && shared.samples_played < total) {
        if (pos_thread_wake.wait_for(lock, POSITION_POLL, [this] { return pos_thread_stop; })) {
            return;
        }
        if (!shared.is_paused) {
            shared.samples_played = Mix_Playing(mixer_channel)
                                        ? std::min(first_sample + mixer_position(), total)
                                        : total;
        }
    }
}

void Playback::stop_mixer() {
    if (pos_thread.joinable()) {
        {
            std::lock_guard guard(pos_thread_lock);
            pos_thread_stop = true;
        }
        pos_thread_wake.notify_all();
        pos_thread.join();
    }
    if (mixer_channel >= 0) {
        Mix_HaltChannel(mixer_channel);
        mixer_channel = -1;
    }
    if (mixer_sound) {
        Mix_FreeChunk(mixer_sound);
        mixer_sound = nullptr;
    }
    mixer_sound_data = {};
}
