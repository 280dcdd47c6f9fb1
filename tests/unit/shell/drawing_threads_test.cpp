// When the frame's drawing takes the helper thread: from the mean work of each window of frames,
// with room between the two thresholds so the choice does not flip back and forth.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/drawing_threads.h"

namespace {

using Choice = DrawingThreadsChoice;

constexpr std::uint64_t CHEAP = Choice::ALONE_BELOW_US - 1000;
constexpr std::uint64_t BETWEEN = (Choice::ALONE_BELOW_US + Choice::SHARE_ABOVE_US) / 2;
constexpr std::uint64_t SLOW = Choice::SHARE_ABOVE_US + 1000;

struct Case {
    std::string what;
    std::vector<std::uint64_t> window_means_us;  // one window of equal frames each
    std::vector<bool> sharing_after;             // after each window
};

TEST(DrawingThreadsChoice, FollowsTheMeanWorkOfEachWindow) {
    const std::vector<Case> cases = {
        {"cheap frames give the helper up", {CHEAP}, {false}},
        {"frames between the thresholds keep the helper", {BETWEEN, BETWEEN}, {true, true}},
        {"slow frames drawn alone take the helper again", {CHEAP, SLOW}, {false, true}},
        {"frames between the thresholds keep drawing alone",
         {CHEAP, BETWEEN, BETWEEN},
         {false, false, false}},
        {"at the thresholds nothing changes",
         {Choice::ALONE_BELOW_US, CHEAP, Choice::SHARE_ABOVE_US},
         {true, false, false}},
    };
    for (const Case& c : cases) {
        Choice choice;
        for (std::size_t w = 0; w < c.window_means_us.size(); ++w) {
            bool sharing = choice.sharing();
            for (int frame = 0; frame < Choice::WINDOW_FRAMES; ++frame) {
                EXPECT_EQ(sharing, w == 0 ? true : static_cast<bool>(c.sharing_after[w - 1]))
                    << c.what << ": within window " << w;
                sharing = choice.after_frame(c.window_means_us[w]);
            }
            EXPECT_EQ(sharing, c.sharing_after[w]) << c.what << ": after window " << w;
        }
    }
}

TEST(DrawingThreadsChoice, OneSlowFrameAmongCheapOnesIsNotEnough) {
    Choice choice;
    for (int frame = 0; frame < Choice::WINDOW_FRAMES; ++frame) {
        choice.after_frame(CHEAP);
    }
    ASSERT_FALSE(choice.sharing());
    // A frame that loads a song's level or waits on the system: the window's mean stays low.
    choice.after_frame(60000);
    for (int frame = 1; frame < Choice::WINDOW_FRAMES; ++frame) {
        choice.after_frame(CHEAP);
    }
    EXPECT_FALSE(choice.sharing());
}

}  // namespace
