// The soak of the level loop: for VANTORIX_SOAK_SECONDS (20 unless set), steps in random order
// from a fixed seed (VANTORIX_SOAK_SEED) in every band: level starts, steering, game over and
// retry (also with steering held), pause and resume, quit to the menu, levels to their end, songs
// loaded from a page and from a file while a level plays, and loads cancelled mid-level; each step
// checked, and at the end: resident memory flat after the first minute (or third of a shorter
// run), no child process left, no file left. It prints a summary line starting "soak:".
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <string>

#include "audio/audio_engine.h"
#include "platform/crash/crash_report.h"
#include "soak/soak_driver.h"

// The sanitizers' allocators hold freed memory back (AddressSanitizer's quarantine), so resident
// memory says nothing of leaks there; LeakSanitizer reports those instead.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SOAK_UNDER_A_SANITIZER
#endif
#endif

namespace {

// Growth of resident memory allowed after the warm-up: the allocator's own slack. A song left
// behind per load (4 MB each) passes it within a few minutes of loads.
[[maybe_unused]] constexpr std::int64_t FLAT_BYTES = 24 << 20;  // unchecked under a sanitizer
constexpr double WARM_UP_SECONDS = 60;
// A long soak reports what it has done this often, so a run cut short still has figures.
constexpr double PROGRESS_SECONDS = 300;

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

double mib(std::int64_t bytes) {
    return static_cast<double>(bytes) / (1 << 20);
}

// One line of what the soak did: `label` is "soak" at its end, "soak so far" on the way.
void print_summary(const char* label, double seconds, unsigned seed, int steps,
                   const soak::Tally& tally, std::int64_t resident_at_start,
                   std::int64_t resident_warm, std::int64_t resident_now) {
    std::cout << label << ": " << static_cast<int>(seconds) << " s, seed " << seed << ", output "
              << (HAS_AUDIO_OUTPUT && std::getenv("VANTORIX_TEST_JACK") ? "PortAudio into JACK"
                                                                        : "the mixer")
              << "; " << steps << " steps; rounds per band " << tally.rounds[0] << " "
              << tally.rounds[1] << " " << tally.rounds[2] << " " << tally.rounds[3] << "; retries "
              << tally.retries << "; levels ended " << tally.completed << "; pauses "
              << tally.pauses << "; quits " << tally.quits << "; loads " << tally.page_loads
              << " pages, " << tally.file_loads << " files, " << tally.cancelled_loads
              << " cancelled; resident memory " << mib(resident_at_start) << " MiB at start, "
              << mib(resident_warm) << " MiB after the warm-up, " << mib(resident_now) << " MiB now"
              << std::endl;
}

TEST(LevelLoopSoak, EveryStepOfPlayInRandomOrderLeavesTheGameAsAPlayerExpects) {
    const double seconds = std::stod(environment("VANTORIX_SOAK_SECONDS").value_or("20"));
    const unsigned seed =
        static_cast<unsigned>(std::stoul(environment("VANTORIX_SOAK_SEED").value_or("26")));
    const double warm_up = std::min(WARM_UP_SECONDS, seconds / 3);
    // A fault anywhere in the hour names itself and where it struck, as the game's does.
    crash_report::install();
    ScratchDirectory songs;
    ScratchDirectory temporary;
    soak::Driver driver(songs, temporary, environment("VANTORIX_TEST_HTTP_ROOT"),
                        environment("VANTORIX_TEST_HTTP_URL"));
    ASSERT_TRUE(driver.load_first_song());

    std::mt19937 random(seed);
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const std::int64_t resident_at_start = soak::resident_bytes();
    std::optional<std::int64_t> resident_warm;
    int steps = 0;
    double next_progress = PROGRESS_SECONDS;
    while (elapsed() < seconds) {
        if (elapsed() >= next_progress) {
            print_summary("soak so far", elapsed(), seed, steps, driver.tally(), resident_at_start,
                          resident_warm.value_or(resident_at_start), soak::resident_bytes());
            next_progress += PROGRESS_SECONDS;
        }
        driver.random_step(random);
        ++steps;
        if (HasFailure()) {
            FAIL() << "step " << steps << " (" << driver.step() << ") failed after " << elapsed()
                   << " s, seed " << seed;
        }
        if (!resident_warm && elapsed() >= warm_up) {
            resident_warm = soak::resident_bytes();
        }
    }
    driver.finish();
    const std::int64_t resident_at_end = soak::resident_bytes();

    print_summary("soak", elapsed(), seed, steps, driver.tally(), resident_at_start,
                  resident_warm.value_or(resident_at_end), resident_at_end);
    ASSERT_TRUE(resident_warm.has_value());
#ifndef SOAK_UNDER_A_SANITIZER
    EXPECT_LE(resident_at_end - *resident_warm, FLAT_BYTES)
        << "resident memory grew after the warm-up";
#endif
}

}  // namespace
