// The soak's steps and the checks after each.
#include "soak/soak_driver.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "audio/audio_engine.h"
#include "support/acquire_fixtures.h"
#include "support/fault_fixtures.h"

namespace soak {
namespace {

// Two songs of different lengths (levels of 6 s and 4 s), so every finished load replaces the
// song that plays and the level after it plays arrays of another size.
constexpr double SONG_A_SECONDS = 24;
constexpr double SONG_B_SECONDS = 16;
// A ceiling, not a delay: run_until returns as soon as the load ends, so the whole two minutes
// pass only when a load hangs.
constexpr double LOAD_SECONDS = 120;
// A menu fade takes 32 frames each way (alpha steps of 8 per frame, whatever the frame's length);
// on a loaded machine frames are slow, so fades are waited for in frames, not seconds.
constexpr int FADE_FRAMES = 200;

// Noise with a slow swell: every band has energy, so every band has obstacles and sound.
bool make_song(const std::string& path, double seconds) {
    // The input is null (-n) and the noise is synthesised as 16-bit mono at 44100 Hz without
    // dither (-D), so 24 s gives 1,058,400 samples. The tremolo makes the swell: 1.5 a second, 80
    // percent deep.
    return acquire_test::make_fixture({"sox", "-D", "-n", "-r", "44100", "-c", "1", "-b", "16",
                                       path, "synth", std::to_string(seconds), "whitenoise", "vol",
                                       "0.4", "tremolo", "1.5", "80"});
}

// Puts a copy of the song in the web root and returns the address it should then have; the address
// is not fetched here. An empty result is what random_step reads as "no page loads".
std::optional<std::string> serve(const std::string& song, const std::optional<std::string>& root,
                                 const std::optional<std::string>& url) {
    if (!root || !url) {
        return std::nullopt;
    }
    // The process id keeps two soaks that share one web root from overwriting each other's songs:
    // process 1234 serves soak-1234-a.wav and soak-1234-b.wav.
    const std::string name =
        "soak-" + std::to_string(getpid()) + "-" + std::filesystem::path(song).filename().string();
    // Process ids come round again, so a copy under the same name may already be there; without
    // this option copy_file would throw on it.
    std::filesystem::copy_file(song, std::filesystem::path(*root) / name,
                               std::filesystem::copy_options::overwrite_existing);
    return *url + "/" + name;
}

}  // namespace

// The second field of statm is the resident size in pages, hence the multiplication: 2560 pages of
// 4096 bytes are 10 MiB. If the file cannot be opened, the zeros set below stand and the result is
// 0.
std::int64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The environment is set and the songs are made before the Game is constructed, so its start-up
// already sees the dummy drivers and the temporary directory. No song is loaded yet:
// load_first_song has to come before any step.
Driver::Driver(const ScratchDirectory& songs, const ScratchDirectory& temporary,
               std::optional<std::string> http_root, std::optional<std::string> http_url)
    : song_a_(songs.file("a.wav")), song_b_(songs.file("b.wav")) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // std::filesystem::temp_directory_path() reads TMPDIR, so the leftover checks in
    // load_while_playing and finish look in this directory too, not in the machine's shared one.
    setenv("TMPDIR", temporary.path().c_str(), 1);
    // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor does
    // not allow that. A song that was not made shows up again when load_first_song fails.
    EXPECT_TRUE(make_song(song_a_, SONG_A_SECONDS));
    EXPECT_TRUE(make_song(song_b_, SONG_B_SECONDS));
    page_url_a_ = serve(song_a_, http_root, http_url);
    page_url_b_ = serve(song_b_, http_root, http_url);
    game_ = std::make_unique<Game>();
}

Driver::~Driver() {
    // A test that stops at a failed check can get here with a load still running; the task has to
    // end before game_ is destroyed under it.
    game_->wait_for_loading_task();
}

double Driver::song_seconds() const {
    return game_->audio->duration.load();
}

// Takes state_lock itself, so code that already holds the lock reads game_->loading directly
// instead, as load_while_playing does.
bool Driver::loading() const {
    std::lock_guard lock(game_->state_lock);
    return game_->loading;
}

void Driver::run_frames(int count) {
    for (int i = 0; i < count; ++i) {
        game_->run_frame();
    }
}

// The condition is asked before the clock, so one that already holds costs no frame, and one that
// comes true during the last frame still counts even if that frame overran the limit.
bool Driver::run_until(const std::function<bool()>& done, double seconds) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        game_->run_frame();
    }
    return true;
}

// `done` is asked once more after the loop, so a change made by the last frame is seen. It can
// therefore be called twice with no frame between, and must have no side effects.
bool Driver::run_frames_until(const std::function<bool()>& done, int frames) {
    for (int frame = 0; frame < frames && !done(); ++frame) {
        game_->run_frame();
    }
    return done();
}

void Driver::press(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    // SDL copies the event into its queue, so the local may go. The frame that follows lets the
    // game handle the key before the caller checks the result. No key-up is sent.
    SDL_PushEvent(&event);
    game_->run_frame();
}

// The dummy video driver has no keyboard: a held key is set in SDL's own key state, which is
// what the ship's steering reads.
void Driver::hold(SDL_Scancode key, bool held) {
    // SDL hands out a pointer to its own array, so writing through it changes what later readers
    // see. The value stays until it is written again: a step that holds a key has to release it.
    const_cast<Uint8*>(SDL_GetKeyboardState(nullptr))[key] = held ? 1 : 0;
}

bool Driver::load_first_song() {
    step_ = "first song";
    {
        // The lock covers only the start of the load. It must be released before the wait below,
        // since loading() takes the same lock.
        std::lock_guard lock(game_->state_lock);
        game_->load_song({SongSource::Kind::File, song_a_});
    }
    const bool ended = run_until([this] { return !loading(); }, LOAD_SECONDS);
    EXPECT_TRUE(ended) << "the first song did not load";
    // Waiting for the task as well as the flag makes the message and the duration final before
    // they are read without the lock.
    game_->wait_for_loading_task();
    EXPECT_EQ(game_->loading_message, "Ready!");
    EXPECT_NEAR(song_seconds(), SONG_A_SECONDS, 0.1);
    // A wrong message or length is recorded as a failure but does not make this false; false means
    // that the load hung or left no song to play.
    return ended && song_seconds() > 0;
}

// The game's state decides first: a destroyed ship can only retry, the menu can only start a
// level. Since that state depends on timing, one seed fixes the numbers drawn but not necessarily
// the same run of steps.
void Driver::random_step(std::mt19937& random) {
    if (in_level() && game_->game_over) {
        retry_after_a_hit();
        return;
    }
    if (!in_level()) {
        start_level(static_cast<int>(random() % 4));
        return;
    }
    // Drawn whichever step follows. It decides whether steering is held in die_and_retry, and page
    // or file in the loads; without page addresses the loads use files whatever it says.
    const bool coin = random() % 2 == 0;
    const bool pages = page_url_a_.has_value();
    // Nine equal draws weight the steps: steering and dying get two in nine each, and pausing,
    // quitting, running to the end, a full load and a cancelled load one in nine each.
    switch (random() % 9) {
        case 0:
        case 1:
            play_with_steering(random);
            return;
        case 2:
        case 3:
            die_and_retry(coin);
            return;
        case 4:
            pause_and_resume();
            return;
        case 5:
            quit_to_menu();
            return;
        case 6:
            run_to_the_end();
            return;
        case 7:
            load_while_playing(pages && coin, false, random);
            return;
        default:
            load_while_playing(pages && coin, true, random);
            return;
    }
}

void Driver::start_level(int band) {
    step_ = "level start, band " + std::to_string(band);
    {
        // Sets up what choosing a band in the level menu would leave. The switch to Playing comes
        // from the fade, in the frames run below, after the lock is released.
        std::lock_guard lock(game_->state_lock);
        game_->menu->state = MenuState::LevelSelect;
        game_->menu->current_level = band;
        game_->menu->start_transition(MenuState::Playing);
    }
    ASSERT_TRUE(
        run_frames_until([this] { return game_->state == PlayState::Playing; }, FADE_FRAMES))
        << "the fade into the level did not end";
    // Counted only once the fade has ended. `band` indexes four counters, so it must be 0 to 3,
    // which random() % 4 gives.
    ++tally_.rounds[band];
    ASSERT_EQ(game_->current_band, band);
    EXPECT_EQ(game_->player->shield, game_->player->max_shield);
    // A level lasts a quarter of its song, whichever band it plays: 24 s gives 6 s and 16 s gives
    // 4 s.
    EXPECT_NEAR(game_->level_duration, song_seconds() / 4, 1e-9);
    EXPECT_LT(game_->level_time, 1.0) << "the level did not start from its first sample";
    check_playing("a level start");
}

// A level that plays, or one whose ship an obstacle destroyed while the step let it fly.
void Driver::check_playing(const char* after) {
    SCOPED_TRACE(std::string("after ") + after);
    // Stops here when there is no ship, as the checks below dereference it.
    ASSERT_TRUE(game_->player);
    if (game_->game_over) {
        EXPECT_EQ(game_->player->shield, 0);
        EXPECT_FALSE(game_->audio->is_playing) << "the song plays on under \"SHIELD DEPLETED\"";
        return;
    }
    EXPECT_EQ(game_->state, PlayState::Playing);
    EXPECT_EQ(game_->menu->state, MenuState::Playing);
    EXPECT_FALSE(game_->game_over);
    EXPECT_FALSE(game_->audio->is_paused);
    EXPECT_TRUE(game_->audio->is_playing) << "the band's song does not play; " << describe_audio();
    EXPECT_LT(game_->level_time, game_->level_duration);
}

std::string Driver::describe_audio() const {
    const AudioEngine& audio = *game_->audio;
    const ClockReading reading = audio.last_clock_reading();
    return "playing " + std::to_string(audio.is_playing) + ", paused " +
           std::to_string(audio.is_paused) + ", samples handed " +
           std::to_string(audio.samples_played) + " of " +
           std::to_string(audio.audio_buffer()->size()) + ", clock heard " +
           std::to_string(reading.heard) + " handed " + std::to_string(reading.handed) +
           " latency " + std::to_string(reading.latency) + ", output latency " +
           std::to_string(audio.output_latency_ms()) + " ms";
}

void Driver::check_in_menu(const char* after) {
    SCOPED_TRACE(std::string("after ") + after);
    // PlayState::Menu covers the main menu, the level list and the results alike; callers that
    // expect a certain screen check menu->state themselves.
    EXPECT_EQ(game_->state, PlayState::Menu);
    EXPECT_FALSE(game_->game_over);
    EXPECT_FALSE(game_->audio->is_playing) << "the level's song plays on in the menu";
}

// A level may end during any step that lets it run: then the menu follows, as after its end.
void Driver::play_with_steering(std::mt19937& random) {
    const bool left = random() % 2 == 0;
    // 20 to 89 frames, turned below into a time limit of 0.33 to 1.48 s at 60 frames a second.
    const int frames = 20 + static_cast<int>(random() % 70);
    step_ = std::string("steering held ") + (left ? "left" : "right");
    const SDL_Scancode key = left ? SDL_SCANCODE_LEFT : SDL_SCANCODE_RIGHT;
    const double time_before = game_->level_time;
    hold(key, true);
    // The result is ignored because running out of time is the normal end here; the condition only
    // cuts the step short when the level ends or the ship dies.
    run_until([this] { return game_->state != PlayState::Playing || game_->game_over; },
              frames / 60.0);
    hold(key, false);
    if (!in_level()) {
        ++tally_.completed;
        check_in_menu("a level that ended while steering");
        return;
    }
    if (game_->game_over) {
        check_playing("steering");
        return;
    }
    EXPECT_GT(game_->level_time, time_before)
        << "the level clock stood still; " << describe_audio();
    check_playing("steering");
}

void Driver::die_and_retry(bool steering_held) {
    step_ = std::string("game over and retry") + (steering_held ? ", steering held" : "");
    const int band = game_->current_band;
    if (steering_held) {
        hold(SDL_SCANCODE_LEFT, true);
    }
    PlayerShip& ship = *game_->player;
    // One point of shield and no invulnerability, so that a single hit ends the game.
    ship.shield = 1;
    ship.invulnerable = 0;
    // It stands still where the ship is, so no frame, however long, carries it past the ship.
    Obstacle wall_of_death(OBSTACLE_GRID, ship.x, ship.y, 3.0, FREQ_COLORS[band]);
    wall_of_death.z = 0;
    wall_of_death.speed = 0;
    game_->obstacles.push_back(wall_of_death);
    // The level can reach its end before the hit lands, so both outcomes stop the wait and the
    // menu is handled first.
    run_frames_until([this] { return game_->game_over || game_->state != PlayState::Playing; }, 30);
    if (!in_level()) {
        hold(SDL_SCANCODE_LEFT, false);
        ++tally_.completed;
        check_in_menu("a level that ended as the ship died");
        return;
    }
    ASSERT_TRUE(game_->game_over) << "the ship did not die";
    EXPECT_FALSE(game_->audio->is_playing) << "the song plays on under \"SHIELD DEPLETED\"";
    const double frozen_at = game_->level_time;
    run_frames(10);
    EXPECT_EQ(game_->level_time, frozen_at) << "the level went on after the game over";
    // Return goes in while the steering key is still down, so the retry starts with it held. The
    // release after it is harmless when nothing was held.
    press(SDLK_RETURN);
    hold(SDL_SCANCODE_LEFT, false);
    ++tally_.retries;
    ++tally_.rounds[band];
    ASSERT_EQ(game_->current_band, band);
    EXPECT_EQ(game_->player->shield, game_->player->max_shield) << "the retry kept the dead ship";
    EXPECT_LT(game_->level_time, 1.0) << "the retry did not start from the first sample";
    check_playing("a retry");
}

void Driver::pause_and_resume() {
    step_ = "pause and resume";
    press(SDLK_ESCAPE);
    ASSERT_EQ(game_->state, PlayState::Paused);
    EXPECT_EQ(game_->menu->state, MenuState::Paused);
    EXPECT_TRUE(game_->audio->is_paused);
    ++tally_.pauses;
    const double paused_at = game_->level_time;
    const std::int64_t handed_at = game_->audio->samples_played;
    // At 60 frames a second these take half a second, in which a song at 44100 Hz would hand out
    // about 22,050 samples. The limit of 1024 below therefore tells a paused output from a running
    // one.
    run_frames(30);
    EXPECT_EQ(game_->level_time, paused_at) << "the level went on under the pause screen";
    // The output may finish the block it had begun; after that it hands out silence.
    EXPECT_LE(game_->audio->samples_played - handed_at, 1024);
    press(SDLK_ESCAPE);
    check_playing("resuming");
    // The clock need not move in the first frame after resuming, so it gets up to 5 s. A level
    // that ends or a ship that dies meanwhile also stops the wait, and is not held to the clock
    // check.
    run_until([&] { return game_->level_time > paused_at || !in_level() || game_->game_over; },
              5.0);
    if (in_level() && !game_->game_over) {
        EXPECT_GT(game_->level_time, paused_at) << "the level clock did not go on after the pause";
    }
}

void Driver::quit_to_menu() {
    step_ = "quit to the main menu";
    press(SDLK_ESCAPE);
    // The button exists only on the pause screen, so the transition is started only once the game
    // is known to be paused.
    ASSERT_EQ(game_->state, PlayState::Paused);
    {
        // What the pause screen's "QUIT TO MENU" button does.
        std::lock_guard lock(game_->state_lock);
        game_->menu->start_transition(MenuState::MainMenu);
    }
    ASSERT_TRUE(run_frames_until([this] { return game_->state == PlayState::Menu; }, FADE_FRAMES))
        << "the fade to the main menu did not end";
    EXPECT_EQ(game_->menu->state, MenuState::MainMenu);
    ++tally_.quits;
    check_in_menu("quitting");
}

void Driver::retry_after_a_hit() {
    step_ = "retry after the obstacles won";
    const int band = game_->current_band;
    const double frozen_at = game_->level_time;
    run_frames(5);
    EXPECT_EQ(game_->level_time, frozen_at) << "the level went on after the game over";
    press(SDLK_RETURN);
    ++tally_.retries;
    ++tally_.rounds[band];
    EXPECT_EQ(game_->player->shield, game_->player->max_shield) << "the retry kept the dead ship";
    check_playing("a retry");
}

void Driver::run_to_the_end() {
    step_ = "a level to its end";
    const int band = game_->current_band;
    const double left = game_->level_duration - game_->level_time;
    // The limit is the time left plus 10 s for slow frames: 1.5 s into a 6 s level it is 14.5 s.
    ASSERT_TRUE(run_until([this] { return !in_level() || game_->game_over; }, left + 10))
        << "the level did not end; its clock stands at " << game_->level_time << " of "
        << game_->level_duration << "; " << describe_audio();
    // The ship flies without steering and may be destroyed on the way. That is not counted as a
    // completed level; the next random_step then retries it.
    if (game_->game_over) {
        check_playing("flying to the end");
        return;
    }
    ++tally_.completed;
    EXPECT_TRUE(game_->level_complete);
    EXPECT_TRUE(game_->menu->completed_levels.count(band));
    EXPECT_TRUE(game_->menu->state == MenuState::LevelSelect ||
                game_->menu->state == MenuState::Results);
    check_in_menu("a level's end");
}

void Driver::load_while_playing(bool page, bool cancel, std::mt19937& random) {
    // load_first_song loads A, so this starts with B and flips only after a finished load. After a
    // cancelled one the same song is tried again, so a finished load always changes the length.
    const bool a = next_is_a_;
    const double expected_seconds = a ? SONG_A_SECONDS : SONG_B_SECONDS;
    // `page` may be true only when the addresses are set, since they are dereferenced here.
    // random_step sees to that by testing the first; both come from the same root and address, so
    // they are set or empty together.
    const SongSource source =
        page ? SongSource{SongSource::Kind::Page, *(a ? page_url_a_ : page_url_b_)}
             : SongSource{SongSource::Kind::File, a ? song_a_ : song_b_};
    step_ = std::string(cancel ? "a load cancelled" : "a load") + " in a level, of a " +
            (page ? "page" : "file");
    const double before_seconds = song_seconds();
    {
        std::lock_guard lock(game_->state_lock);
        game_->load_song(source);
        ASSERT_TRUE(game_->loading);
    }
    if (cancel) {
        // 0 to 59 frames, so that the cancel strikes at different stages of the load.
        run_frames(static_cast<int>(random() % 60));
        // Held from the test to the cancel and its checks, so the loading task cannot change the
        // state under the lock in between.
        std::lock_guard lock(game_->state_lock);
        // A load that has shown "Ready!" has nothing left to cancel; it ends on its own.
        if (game_->loading && game_->load_control) {
            game_->cancel_loading();
            EXPECT_FALSE(game_->loading);
            EXPECT_EQ(game_->loading_message, "Loading cancelled");
        }
    }
    ASSERT_TRUE(run_until([this] { return !loading(); }, LOAD_SECONDS)) << "the load did not end";
    game_->wait_for_loading_task();
    // The message decides, not `cancel`: a load can finish before the cancel reaches it, and is
    // then checked and counted as a finished one.
    if (game_->loading_message == "Loading cancelled") {
        ++tally_.cancelled_loads;
        // Compared exactly, as the duration must be the untouched old value and not one computed
        // again.
        EXPECT_EQ(song_seconds(), before_seconds) << "a cancelled load changed the song";
    } else {
        EXPECT_EQ(game_->loading_message, "Ready!");
        EXPECT_NEAR(song_seconds(), expected_seconds, 0.1);
        ++(page ? tally_.page_loads : tally_.file_loads);
        next_is_a_ = !next_is_a_;
    }
    // A load leaves nothing behind in the private directory.
    for (const auto& directory :
         fault_test::private_directories_in(std::filesystem::temp_directory_path().string())) {
        EXPECT_EQ(fault_test::files_under(directory), std::vector<std::string>{});
    }
    if (in_level()) {
        check_playing("a load");
    } else {
        ++tally_.completed;
        check_in_menu("a level that ended during a load");
    }
}

void Driver::finish() {
    step_ = "the end";
    // After a game over a single Escape has to reach the menu. quit_to_menu would not fit, as it
    // expects Escape to open the pause screen.
    if (game_->state == PlayState::Playing && game_->game_over) {
        press(SDLK_ESCAPE);
    } else if (in_level()) {
        quit_to_menu();
    }
    // Comes before the count of child processes, so that those of a load still running are not
    // taken for leftovers.
    game_->wait_for_loading_task();
    check_in_menu("the soak");
    EXPECT_EQ(fault_test::children_of(getpid()), (std::map<pid_t, std::string>{}))
        << "child processes outlived their loads";
    const auto directories =
        fault_test::private_directories_in(std::filesystem::temp_directory_path().string());
    // The game is still alive here, so its one private directory may remain, but it has to be
    // empty.
    EXPECT_LE(directories.size(), 1u);
    for (const auto& directory : directories) {
        EXPECT_EQ(fault_test::files_under(directory), std::vector<std::string>{});
    }
}

}  // namespace soak
