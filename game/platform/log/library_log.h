// Messages that libraries print on their own (ALSA's device probes, JACK's client errors when no
// server runs) are routed here instead of to the terminal: dropped on a normal start, shown on
// standard error, each line marked with its library, when VANTORIX_DEBUG=1 is in the environment.
#pragma once

#include <string_view>

namespace library_log {

// Installs the libraries' message handlers. Call it before the libraries are first used (SDL's
// audio and PortAudio probe ALSA and JACK as they start); later calls do nothing. Any thread.
void route_library_messages();

// Whether VANTORIX_DEBUG=1 asks for the libraries' messages (read once).
bool debug_enabled();

// One message of `library`: written as "[library] message" when debugging, dropped otherwise.
// Safe from any thread, also while static objects are being destroyed.
void write(std::string_view library, std::string_view message);

}  // namespace library_log
