// The handlers that ALSA and JACK offer for their messages, pointed at library_log::write.
#include "platform/log/library_log.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace library_log {
namespace {

// ALSA hands over a printf format; the message is formatted only when it will be shown.
void alsa_message(const char* file, int line, const char* function, int error, const char* format,
                  ...) {
    if (!debug_enabled()) {
        return;
    }
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::string message =
        std::string(file) + ":" + std::to_string(line) + ":(" + function + ") " + text;
    if (error != 0) {
        message += std::string(": ") + snd_strerror(error);
    }
    write("ALSA", message);
}

void jack_error_message(const char* message) {
    write("JACK", message);
}

void jack_info_message(const char* message) {
    write("JACK", message);
}

}  // namespace

void route_library_messages() {
    static std::once_flag routed;
    std::call_once(routed, [] {
        snd_lib_error_set_handler(alsa_message);
        jack_set_error_function(jack_error_message);
        jack_set_info_function(jack_info_message);
    });
}

bool debug_enabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("VANTORIX_DEBUG");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return enabled;
}

void write(std::string_view library, std::string_view message) {
    if (!debug_enabled()) {
        return;
    }
    // Libraries end some messages with a newline of their own.
    while (!message.empty() && message.back() == '\n') {
        message.remove_suffix(1);
    }
    // One fprintf per line: stdio locks the stream, so lines from threads do not interleave.
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(library.size()), library.data(),
                 static_cast<int>(message.size()), message.data());
}

}  // namespace library_log
