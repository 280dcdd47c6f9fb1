// How the game ends: the frame loop and every way out of it (the window closed, a signal, a
// failure escaping a frame), each through cleanup, so no child process and no file outlives it.
#include <SDL.h>
#include <SDL_mixer.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "audio/audio_engine.h"
#include "shell/game.h"

namespace {

// The signal that asked the game to end, or 0. Lock-free, so the handler may set it.
std::atomic<int> exit_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void note_exit_signal(int signal_number) {
    exit_signal.store(signal_number);
}

}  // namespace

// SIGINT, SIGTERM and SIGHUP end the frame loop, which then cleans up as a closed window does.
// A second one ends the game at once (the handler resets itself): its children die with it and
// the next start sweeps its directory.
void end_frame_loop_on_signals() {
    struct sigaction action {};
    action.sa_handler = note_exit_signal;
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal_number, &action, nullptr);
    }
}

void Game::run() {
    // However the loop ends (the window closed, a signal, a failure escaping a frame), it ends
    // through cleanup, so no child process and no file outlives the game.
    try {
        while (running && exit_signal.load() == 0) {
            run_frame();
        }
    } catch (const std::exception& error) {
        std::cerr << "Vantorix stopped: " << error.what() << std::endl;
        cleanup(EXIT_FAILURE);
    } catch (...) {
        std::cerr << "Vantorix stopped: unknown error" << std::endl;
        cleanup(EXIT_FAILURE);
    }
    if (const int signal_number = exit_signal.load(); signal_number != 0) {
        std::cout << "Ending on signal " << signal_number << std::endl;
    }
    cleanup();
}

// The process ends here without destroying Game: a loading task that still runs keeps using
// the Game and the engine it holds until the process is gone.
void Game::cleanup(int status) {
    audio->cleanup();
    Mix_CloseAudio();
    SDL_Quit();
    std::cout.flush();
    std::fflush(stdout);
    std::_Exit(status);
}
