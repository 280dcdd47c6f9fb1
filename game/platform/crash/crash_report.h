// A fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) prints one line naming it and the
// backtrace of the thread it hit to standard error, then ends the process with that signal's own
// status (and a core dump where the system keeps them), so a crash is diagnosable from its log.
#pragma once

namespace crash_report {

// Installs the handler for every fatal signal, with an alternate stack for the calling thread so
// that its stack overflowing is reported too. Call early on the main thread.
void install();

}  // namespace crash_report
