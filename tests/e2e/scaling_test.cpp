// The game on displays of 1920 x 1080 and 3840 x 2160 (an Xvfb of that size started by the test,
// with a window manager for full screen): full screen and windowed, the picture scaled with its
// aspect kept, and clicks on the menu's buttons landing on them at 0.75x, 1.5x, 2.25x and 3x and
// with letterbox bars; and the health notice of the first start, shown once.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "menu/menu.h"
#include "support/e2e_programs.h"
#include "support/e2e_window.h"
#include "support/scratch_directory.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto PATIENCE = 20s;
// Mean difference per channel between a shown screen, sampled back to the picture's size, and
// the screens tool's rendering of it; stars twinkle and scaling blurs edges.
constexpr double SAME_SCREEN = 14;
// A fade moves the mean difference by several levels between two shots this far apart; twinkling
// stars by well under one.
constexpr auto FADE_POLL = 150ms;
constexpr double FADE_SETTLED = 0.5;
// A place in the picture over no widget, where the pointer rests between rounds of clicks.
constexpr double REST_X = 1200, REST_Y = 700;

bool program_exists(const std::string& name) {
    return run_program({"sh", "-c", "command -v " + name}).succeeded();
}

// Whether an X server runs on display `number`: its lock file names a live process. A server
// that was killed leaves its lock behind, which the next server on that number takes over.
bool display_in_use(int number) {
    std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
    if (!lock) {
        return false;
    }
    pid_t owner = 0;
    if (!(lock >> owner) || owner <= 0) {
        return true;  // not a lock this test understands: leave it alone
    }
    return ::kill(owner, 0) == 0 || errno == EPERM;
}

// An Xvfb of the given size with jwm managing its windows, both ended by the destructor.
class ScaledDisplay {
  public:
    ScaledDisplay(int width, int height, const std::string& log_directory) {
        for (int number = 140; number < 200 && !display_; ++number) {
            if (display_in_use(number)) {
                continue;
            }
            // Appended rather than concatenated: GCC 12 warns falsely about ":" + to_string().
            std::string name = ":";
            name += std::to_string(number);
            server_ = ChildProgram::start(
                {"Xvfb", name, "-screen", "0",
                 std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"},
                {}, log_directory + "/xvfb.txt");
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            for (int wait = 0; wait < 100 && server_ && server_->running(); ++wait) {
                if (std::filesystem::exists(socket) &&
                    run_program({"xdpyinfo"}, {{"DISPLAY", name}}).succeeded()) {
                    display_ = name;
                    break;
                }
                std::this_thread::sleep_for(100ms);
            }
        }
        if (display_) {
            manager_ =
                ChildProgram::start({"jwm"}, {{"DISPLAY", *display_}}, log_directory + "/jwm.txt");
            std::this_thread::sleep_for(500ms);
        }
    }
    // Xvfb is ended with SIGTERM, so it removes its lock file and socket.
    ~ScaledDisplay() {
        manager_.reset();
        if (server_) {
            ::kill(server_->pid(), SIGTERM);
            server_->wait_for_exit(5s);
        }
    }
    ScaledDisplay(const ScaledDisplay&) = delete;
    ScaledDisplay& operator=(const ScaledDisplay&) = delete;

    std::optional<std::string> name() const { return display_; }

  private:
    std::optional<ChildProgram> server_;
    std::optional<ChildProgram> manager_;
    std::optional<std::string> display_;
};

class Scaling : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        references_ = std::make_unique<ScratchDirectory>();
        const std::string tool = std::string(VANTORIX_BINARY_DIR) + "/vantorix_screens";
        for (const char* name :
             {"main_menu", "url_input", "character_select", "credits", "health_notice"}) {
            const std::string path = references_->file(std::string(name) + ".png");
            ASSERT_TRUE(run_program({tool, name, path}).succeeded()) << name;
            std::optional<Screenshot> shot = Screenshot::load(path);
            ASSERT_TRUE(shot) << path;
            screens_->emplace(name, std::move(*shot));
        }
    }

    void SetUp() override {
        if (!program_exists("Xvfb") || !program_exists("jwm") || !program_exists("xdotool")) {
            GTEST_SKIP() << "needs Xvfb, jwm and xdotool (scripts/install-deps.sh --test)";
        }
    }

    // Starts the game on `display` with its settings saying full screen or not, and whether the
    // health notice was dismissed before.
    void start_game(const std::string& display, bool full_screen, bool notice_seen = true) {
        std::filesystem::create_directories(scratch_.file("config/vantorix"));
        std::ofstream(scratch_.file("config/vantorix/settings.json"))
            << "{\"health_notice_dismissed\": " << (notice_seen ? "true" : "false")
            << ", \"full_screen\": " << (full_screen ? "true" : "false") << "}\n";
        start_again(display);
    }

    // Starts the game on `display` with the settings a game before it kept.
    void start_again(const std::string& display) {
        const std::string config = scratch_.file("config");
        display_ = display;
        game_ = ChildProgram::start({std::string(VANTORIX_BINARY_DIR) + "/vantorix"},
                                    {{"DISPLAY", display},
                                     {"XDG_CONFIG_HOME", config},
                                     {"TMPDIR", scratch_.path().string()},
                                     {"SDL_VIDEODRIVER", "x11"},
                                     {"SDL_AUDIODRIVER", "dummy"}},
                                    scratch_.file("console.txt"));
        ASSERT_TRUE(game_);
        window_ = GameWindow::find(display, game_->pid(), PATIENCE);
        ASSERT_TRUE(window_) << "no game window on " << display;
    }

    // A screenshot once the window is `width` x `height` (it may still be changing size).
    Screenshot shot_at_size(int width, int height) {
        const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
        std::optional<Screenshot> shot;
        while (std::chrono::steady_clock::now() < deadline) {
            shot = window_->screenshot(scratch_.file("shot.png"));
            if (shot && shot->width() == width && shot->height() == height) {
                return *shot;
            }
            std::this_thread::sleep_for(200ms);
        }
        ADD_FAILURE() << "the window never became " << width << " x " << height << "; it is "
                      << (shot ? std::to_string(shot->width()) + " x " +
                                     std::to_string(shot->height())
                               : "not to be seen");
        return shot ? *shot : Screenshot::load(scratch_.file("shot.png")).value();
    }

    // Where a picture pixel shows in a window of the shot's size, as SDL's logical size places
    // the picture: scaled by the smaller ratio, centred between bars.
    static PointF window_point(const Screenshot& shot, double x, double y) {
        const double scale =
            std::min(shot.width() / double(WINDOW_WIDTH), shot.height() / double(WINDOW_HEIGHT));
        const double left = (shot.width() - std::ceil(WINDOW_WIDTH * scale)) / 2;
        const double top = (shot.height() - std::ceil(WINDOW_HEIGHT * scale)) / 2;
        return {std::floor(left) + x * scale, std::floor(top) + y * scale};
    }

    // Mean channel difference between the shot's picture and a reference screen.
    static double difference(const Screenshot& shot, const std::string& screen) {
        const Screenshot& reference = screens_->at(screen);
        double total = 0;
        int samples = 0;
        for (int y = 2; y < WINDOW_HEIGHT - 2; y += 3) {
            for (int x = 2; x < WINDOW_WIDTH - 2; x += 3) {
                const PointF at = window_point(shot, x + 0.5, y + 0.5);
                const Rgb shown = shot.at(int(at.x), int(at.y));
                const Rgb drawn = reference.at(x, y);
                total += std::abs(shown.r - drawn.r) + std::abs(shown.g - drawn.g) +
                         std::abs(shown.b - drawn.b);
                samples += 3;
            }
        }
        return total / samples;
    }

    // Waits until the window shows `screen` (nearer to it than to the other references).
    void expect_screen(const std::string& screen, int width, int height) {
        const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
        std::string seen;
        while (std::chrono::steady_clock::now() < deadline) {
            const Screenshot shot = shot_at_size(width, height);
            std::map<double, std::string> nearest;
            for (const auto& [name, reference] : *screens_) {
                nearest.emplace(difference(shot, name), name);
            }
            seen = nearest.begin()->second + " (" + std::to_string(nearest.begin()->first) + ")";
            if (nearest.begin()->second == screen && nearest.begin()->first < SAME_SCREEN) {
                wait_for_the_fade(screen, nearest.begin()->first, width, height);
                return;
            }
            std::this_thread::sleep_for(300ms);
        }
        ADD_FAILURE() << "expected " << screen << " at " << width << " x " << height << ", saw "
                      << seen;
    }

    // A screen matches before its fade-in ends, and the menus ignore clicks until it has: waits
    // until the shown picture stops nearing `screen` (only stars twinkle once the fade is over).
    void wait_for_the_fade(const std::string& screen, double difference_now, int width,
                           int height) {
        const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(FADE_POLL);
            const double difference_next = difference(shot_at_size(width, height), screen);
            if (difference_next > difference_now - FADE_SETTLED) {
                return;
            }
            difference_now = difference_next;
        }
    }

    // Clicks the middle of a button given in picture pixels.
    void click(const IRect& button, int width, int height) {
        const Screenshot shot = shot_at_size(width, height);
        const PointF at = window_point(shot, button.x + button.w / 2.0, button.y + button.h / 2.0);
        window_->click(int(at.x), int(at.y));
    }

    // From the main menu: PLAY opens the song address screen, its BACK the main menu, PILOTS the
    // pilot select, its BACK the main menu again, CREDITS the credits.
    void clicks_land_on_their_buttons(int width, int height) {
        Canvas canvas(WINDOW_WIDTH, WINDOW_HEIGHT);
        const MenuSystem menu(canvas);
        expect_screen("main_menu", width, height);
        click(menu.play_btn.rect, width, height);
        expect_screen("url_input", width, height);
        click(menu.back_btn.rect, width, height);
        expect_screen("main_menu", width, height);
        click(menu.char_btn.rect, width, height);
        expect_screen("character_select", width, height);
        click(menu.back_btn.rect, width, height);
        expect_screen("main_menu", width, height);
        click(menu.credits_btn.rect, width, height);
        expect_screen("credits", width, height);
        click(menu.back_btn.rect, width, height);
        expect_screen("main_menu", width, height);
        rest_pointer(width, height);
    }

    // Moves the pointer over no widget of the main menu. A button keeps its hover flag until the
    // pointer moves, and a press anywhere clicks it: CREDITS, hovered before its screen opened,
    // would open again on a stray press (the window manager's, while the window changes size).
    void rest_pointer(int width, int height) {
        const Screenshot shot = shot_at_size(width, height);
        const PointF at = window_point(shot, REST_X, REST_Y);
        window_->move_pointer(int(at.x), int(at.y));
    }

    void resize_window(int width, int height) {
        run_program(
            {"xdotool", "windowsize", window_->id(), std::to_string(width), std::to_string(height)},
            {{"DISPLAY", display_}});
    }

    ScratchDirectory scratch_;
    std::string display_;
    std::optional<ChildProgram> game_;
    std::optional<GameWindow> window_;
    static inline std::unique_ptr<ScratchDirectory> references_;
    static inline std::map<std::string, Screenshot>* screens_ =
        new std::map<std::string, Screenshot>;
};

TEST_F(Scaling, FullHdFullScreenAtOneAndAHalfAndWindowedAtThreeQuarters) {
    ScaledDisplay screen(1920, 1080, scratch_.path().string());
    ASSERT_TRUE(screen.name()) << "no Xvfb of 1920 x 1080";
    start_game(*screen.name(), true);
    clicks_land_on_their_buttons(1920, 1080);

    // F11 leaves full screen; the window is then made 960 x 540, and 1200 x 900 for bars.
    window_->press("F11");
    std::this_thread::sleep_for(1s);
    resize_window(960, 540);
    clicks_land_on_their_buttons(960, 540);
    resize_window(1200, 900);
    clicks_land_on_their_buttons(1200, 900);
}

TEST_F(Scaling, UltraHdWindowedFitsTheDisplayAndFullScreenIsThreeTimes) {
    ScaledDisplay screen(3840, 2160, scratch_.path().string());
    ASSERT_TRUE(screen.name()) << "no Xvfb of 3840 x 2160";
    start_game(*screen.name(), false);
    // The first window: 2.25 times the picture, within 85 % of the display.
    clicks_land_on_their_buttons(2880, 1620);
    window_->press("F11");
    clicks_land_on_their_buttons(3840, 2160);
}

TEST_F(Scaling, TheHealthNoticeShowsAtTheFirstStartOnly) {
    ScaledDisplay screen(1920, 1080, scratch_.path().string());
    ASSERT_TRUE(screen.name()) << "no Xvfb of 1920 x 1080";
    start_game(*screen.name(), true, false);
    expect_screen("health_notice", 1920, 1080);
    window_->press("space");
    expect_screen("main_menu", 1920, 1080);

    game_->kill();
    game_.reset();
    start_again(*screen.name());
    expect_screen("main_menu", 1920, 1080);
    // Still the main menu a moment later: no notice came up over it.
    std::this_thread::sleep_for(1s);
    expect_screen("main_menu", 1920, 1080);
}

}  // namespace
}  // namespace e2e
