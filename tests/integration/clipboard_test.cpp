// The clipboard reader against a real X server: xclip owns the clipboard, and the reader gets its
// text through SDL's X11 clipboard or, failing that, through a hidden Tk window.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "menu/menu.h"
#include "platform/input/clipboard.h"
#include "platform/programs/subprocess.h"
#include "support/scratch_directory.h"

namespace {

using namespace std::chrono_literals;

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// xclip serving fixed bytes as the clipboard for as long as it lives.
class ClipboardOwner {
  public:
    explicit ClipboardOwner(const std::string& bytes) {
        if (!directory_.ok()) {
            return;
        }
        const std::string file = directory_.file("contents");
        std::ofstream(file, std::ios::binary) << bytes;
        subprocess::SpawnResult spawned = subprocess::ChildProcess::spawn(
            {{"xclip", "-quiet", "-selection", "clipboard", "-i", file}, "", {}});
        child_ = std::move(spawned.child);
    }
    bool started() const { return child_ != nullptr; }

  private:
    ScratchDirectory directory_;
    // Declared last, so xclip is terminated before its directory goes.
    std::unique_ptr<subprocess::ChildProcess> child_;
};

// The reader's first non-empty text: xclip takes the selection a moment after it starts. Gives up
// after a few seconds and returns "".
std::string read_when_available(const std::function<std::string()>& reader) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::string text = reader();
        if (!text.empty()) {
            return text;
        }
        std::this_thread::sleep_for(100ms);
    }
    return {};
}

class X11ClipboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("VANTORIX_TEST_DISPLAY");
        if (display == nullptr) {
            GTEST_SKIP() << "VANTORIX_TEST_DISPLAY is not set (scripts/test.sh starts Xvfb)";
        }
        display_env_.emplace("DISPLAY", display);
    }
    void TearDown() override {
        if (window_ != nullptr) {
            SDL_DestroyWindow(window_);
        }
        if (video_started_) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }
    // SDL's video on the given driver, with a hidden window to own SDL's side of the selection.
    void start_video(const char* driver) {
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        driver_env_.emplace("SDL_VIDEODRIVER", driver);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        video_started_ = true;
        window_ = SDL_CreateWindow("clipboard test", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }

    std::optional<ScopedEnv> display_env_;
    std::optional<ScopedEnv> driver_env_;
    SDL_Window* window_ = nullptr;
    bool video_started_ = false;
};

TEST_F(X11ClipboardTest, CtrlVPastesTheX11ClipboardIntoTheField) {
    ASSERT_NO_FATAL_FAILURE(start_video("x11"));
    ClipboardOwner owner("https://example.test/watch?v=\xc3\xa9t\xc3\xa9\nsecond line\t!");
    ASSERT_TRUE(owner.started()) << "xclip did not start";
    const std::string expected = "https://example.test/watch?v=\xc3\xa9t\xc3\xa9\nsecond line\t!";
    ASSERT_EQ(read_when_available(_get_clipboard_text), expected);

    TextInput field({390, 340, 500, 40});
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.x = 400;
    press.button.y = 350;
    field.handle_event(press);
    SDL_Event paste{};
    paste.type = SDL_KEYDOWN;
    paste.key.keysym.sym = SDLK_v;
    paste.key.keysym.mod = KMOD_LCTRL;
    EXPECT_FALSE(field.handle_event(paste));
    EXPECT_EQ(field.text, "https://example.test/watch?v=\xc3\xa9t\xc3\xa9second line!");
}

TEST_F(X11ClipboardTest, TkWindowReadsTheClipboardText) {
    ClipboardOwner owner("tk \xc3\xbc \xe2\x82\xac \xf0\x9f\x8e\xb5 text");
    ASSERT_TRUE(owner.started()) << "xclip did not start";
    const std::string expected = "tk \xc3\xbc \xe2\x82\xac \xf0\x9f\x8e\xb5 text";
    EXPECT_EQ(read_when_available(clipboard::read_tk_text), expected);
}

TEST_F(X11ClipboardTest, NoNulSurvivesTheTkRead) {
    using namespace std::string_literals;
    ClipboardOwner owner("tk \xc3\xbc\x00text"s);
    ASSERT_TRUE(owner.started()) << "xclip did not start";
    const std::string text = read_when_available(clipboard::read_tk_text);
    // Tk may stop at the NUL or pass it on; either way none is left.
    EXPECT_TRUE(text == "tk \xc3\xbc" || text == "tk \xc3\xbctext") << text;
}

TEST_F(X11ClipboardTest, TkFallbackServesWhenSdlHasNoClipboard) {
    // SDL's dummy driver keeps a private, empty clipboard; the X clipboard is only reachable
    // through Tk.
    ASSERT_NO_FATAL_FAILURE(start_video("dummy"));
    ClipboardOwner owner("from tk");
    ASSERT_TRUE(owner.started()) << "xclip did not start";
    EXPECT_EQ(clipboard::read_sdl_text(), "");
    EXPECT_EQ(read_when_available(_get_clipboard_text), "from tk");
}

TEST(ClipboardWithoutDisplay, ReadsNothingAndDoesNotFail) {
    ScopedEnv no_display("DISPLAY", nullptr);
    EXPECT_EQ(clipboard::read_tk_text(), "");
}

}  // namespace
