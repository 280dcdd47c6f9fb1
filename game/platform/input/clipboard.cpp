// The clipboard reader: SDL's X11 clipboard, then a hidden Tk window's, cleaned to valid UTF-8.
#include "platform/input/clipboard.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/text/unicode.h"

namespace clipboard {

namespace {

struct InterpDeleter {
    void operator()(Tcl_Interp* interp) const { Tcl_DeleteInterp(interp); }
};
using InterpPtr = std::unique_ptr<Tcl_Interp, InterpDeleter>;

// Tcl needs its encodings set up once per process before the first interpreter.
void init_tcl_library() {
    static std::once_flag once;
    std::call_once(once, [] { Tcl_FindExecutable(nullptr); });
}

bool eval_ok(Tcl_Interp* interp, const char* script) {
    return Tcl_Eval(interp, script) == TCL_OK;
}

// Tcl keeps strings in its own modified UTF-8 (NUL as two bytes, astral characters as surrogate
// pairs in Tcl 8.6); converting to the real UTF-8 encoding undoes both.
std::string result_as_utf8(Tcl_Interp* interp) {
    Tcl_Obj* result = Tcl_GetObjResult(interp);
    int length = 0;
    const char* internal = Tcl_GetStringFromObj(result, &length);
    Tcl_Encoding utf8 = Tcl_GetEncoding(nullptr, "utf-8");
    if (utf8 == nullptr) {
        return std::string(internal, static_cast<std::size_t>(length));
    }
    Tcl_DString converted;
    Tcl_UtfToExternalDString(utf8, internal, length, &converted);
    std::string bytes(Tcl_DStringValue(&converted),
                      static_cast<std::size_t>(Tcl_DStringLength(&converted)));
    Tcl_DStringFree(&converted);
    Tcl_FreeEncoding(utf8);
    return bytes;
}

// Xlib's default handler of a protocol error ends the process. A clipboard owner that exits
// while its selection is read (its window gone) raises one, and a paste must never end the game:
// while the clipboard is read, such errors are ignored (Tk passes the ones it does not handle on
// to the handler that was installed when it started).
int ignore_x_error(Display* /*display*/, XErrorEvent* /*error*/) {
    return 0;
}

class XErrorsIgnored {
  public:
    XErrorsIgnored() : previous_(XSetErrorHandler(ignore_x_error)) {}
    ~XErrorsIgnored() { XSetErrorHandler(previous_); }
    XErrorsIgnored(const XErrorsIgnored&) = delete;
    XErrorsIgnored& operator=(const XErrorsIgnored&) = delete;

  private:
    XErrorHandler previous_;
};

}  // namespace

std::string clean_clipboard_bytes(std::string_view bytes) {
    std::string text =
        unicode::drop_ill_formed(unicode::cut_bytes(bytes, unicode::OUTSIDE_TEXT_BYTES));
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

std::string read_sdl_text() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        SDL_InitSubSystem(SDL_INIT_VIDEO);  // a failure shows as an empty read below
    }
    char* raw = SDL_GetClipboardText();  // "" (never null) on failure in SDL2
    if (raw == nullptr) {
        return {};
    }
    std::string text = clean_clipboard_bytes(raw);
    SDL_free(raw);
    return text;
}

std::string read_tk_text() {
    const XErrorsIgnored guard;
    init_tcl_library();
    InterpPtr interp(Tcl_CreateInterp());
    if (!interp) {
        return {};
    }
    if (Tcl_Init(interp.get()) != TCL_OK || Tk_Init(interp.get()) != TCL_OK) {
        return {};
    }
    // Withdrawn before Tk's first idle pass, so the root window is never mapped.
    eval_ok(interp.get(), "wm withdraw .");
    const bool read = eval_ok(interp.get(), "clipboard get");
    const std::string bytes = read ? result_as_utf8(interp.get()) : std::string();
    eval_ok(interp.get(), "destroy .");
    return clean_clipboard_bytes(bytes);
}

std::string read_text() {
    const XErrorsIgnored guard;
    // SDL2 offers no separate request for raw plain-text data, so its text read is the only SDL
    // step; when it yields nothing the Tk window gets its turn. Both cut a paste to what a field
    // could ever show before anything else reads it.
    std::string text = read_sdl_text();
    if (text.empty()) {
        text = read_tk_text();
    }
    return text;
}

}  // namespace clipboard
