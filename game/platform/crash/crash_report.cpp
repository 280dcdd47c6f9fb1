// The fatal-signal handler. Everything it does after install() is async-signal-safe: write(2),
// backtrace() (whose first call loads libgcc and allocates, so install() makes that call) and
// backtrace_symbols_fd(), which writes without allocating.
#include "platform/crash/crash_report.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace crash_report {
namespace {

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int MAX_FRAMES = 64;
// The handler's own stack: room for the unwinder, above the kernel's minimum.
constexpr std::size_t HANDLER_STACK_BYTES = 64 * 1024;

alignas(16) char handler_stack[HANDLER_STACK_BYTES];
void* frames[MAX_FRAMES];

const char* signal_name(int signal_number) {
    switch (signal_number) {
        case SIGSEGV:
            return "SIGSEGV (segmentation fault)";
        case SIGBUS:
            return "SIGBUS (bus error)";
        case SIGFPE:
            return "SIGFPE (arithmetic fault)";
        case SIGILL:
            return "SIGILL (illegal instruction)";
        case SIGABRT:
            return "SIGABRT (aborted)";
        default:
            return "a fatal signal";
    }
}

void write_text(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = write(STDERR_FILENO, text, left);
        if (written <= 0) {
            return;
        }
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

extern "C" void report_fatal_signal(int signal_number) {
    write_text("Vantorix crashed: ");
    write_text(signal_name(signal_number));
    write_text("; backtrace:\n");
    const int count = backtrace(frames, MAX_FRAMES);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    // The disposition is the default again (SA_RESETHAND) and the signal is blocked until this
    // returns: a fault then strikes again, a sent signal is delivered, and either ends the
    // process with the signal's status.
    raise(signal_number);
}

}  // namespace

void install() {
    // Loads the unwinder now, while allocating is still safe.
    backtrace(frames, 1);
    stack_t alternate{};
    alternate.ss_sp = handler_stack;
    alternate.ss_size = sizeof handler_stack;
    sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_handler = report_fatal_signal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : FATAL_SIGNALS) {
        sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace crash_report
