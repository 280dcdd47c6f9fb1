// Reads the desktop clipboard as UTF-8 text: SDL's clipboard first, then a hidden Tk window's.
// Main thread only (SDL video and Tk both belong to the thread that runs the event loop).
#pragma once

#include <string>
#include <string_view>

namespace clipboard {

// The clipboard's text, its first unicode::OUTSIDE_TEXT_BYTES at most, or "" when there is none
// or nothing could be read. Never throws and reports nothing. May block for as long as the
// clipboard owner takes to answer.
std::string read_text();

// SDL's clipboard text, cleaned by clean_clipboard_bytes, or "" (initialises SDL video when
// needed; failures ignored).
std::string read_sdl_text();

// The clipboard text as a hidden Tk root window reads it, cleaned by clean_clipboard_bytes; ""
// when Tcl/Tk cannot start (no display, no library scripts) or the clipboard holds no text.
std::string read_tk_text();

// Clipboard bytes made into text: their first unicode::OUTSIDE_TEXT_BYTES at most, cut at a code
// point boundary before anything reads them, so a paste of any size costs what a field can show;
// then ill-formed UTF-8 dropped, every NUL removed.
std::string clean_clipboard_bytes(std::string_view bytes);

}  // namespace clipboard
