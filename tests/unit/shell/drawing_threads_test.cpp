// When the frame's drawing takes the helper thread: from the mean work of each window of frames
// (on one thread, or on both together), with room between the two thresholds so the choice does
// not flip back and forth.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/drawing_threads.h"

namespace {

using Choice = DrawingThreadsChoice;

// One frame's work on the frame loop and the helper's time drawing for it.
struct Frame {
    std::uint64_t work_us;
    std::uint64_t helper_us;
};

constexpr Frame CHEAP_ALONE{Choice::ALONE_BELOW_US - 1000, 0};
constexpr Frame CHEAP_SHARED{3000, 2000};
constexpr Frame SLOW_ALONE{Choice::SHARE_ABOVE_US + 1000, 0};
constexpr Frame SLOW_SHARED{7000, 6000};
// Between the thresholds: alone, the mean is above the one to go alone and below the one to share.
constexpr Frame BETWEEN_ALONE{(Choice::ALONE_BELOW_US + Choice::SHARE_ABOVE_US) / 2, 0};
// Two threads that each run slower beside the other: the frame loop's share is more than half of
// what one thread takes alone, and both together still less than the threshold to go alone.
constexpr Frame SLOWED_PAIR{6000, 2500};

struct Case {
    std::string what;
    std::vector<Frame> windows;       // one window of equal frames each
    std::vector<bool> sharing_after;  // after each window
};

TEST(DrawingThreadsChoice, FollowsTheMeanWorkOfEachWindow) {
    const std::vector<Case> cases = {
        {"cheap frames give the helper up", {CHEAP_SHARED}, {false}},
        {"slow frames on two threads keep the helper", {SLOW_SHARED, SLOW_SHARED}, {true, true}},
        {"two threads slowed beside each other give the helper up", {SLOWED_PAIR}, {false}},
        {"slow frames drawn alone take the helper again",
         {CHEAP_SHARED, SLOW_ALONE},
         {false, true}},
        {"frames between the thresholds keep drawing alone",
         {CHEAP_SHARED, BETWEEN_ALONE, BETWEEN_ALONE},
         {false, false, false}},
        {"at the thresholds nothing changes",
         {{Choice::ALONE_BELOW_US - 4000, 4000}, CHEAP_SHARED, {Choice::SHARE_ABOVE_US, 0}},
         {true, false, false}},
    };
    for (const Case& c : cases) {
        Choice choice;
        for (std::size_t w = 0; w < c.windows.size(); ++w) {
            bool sharing = choice.sharing();
            for (int frame = 0; frame < Choice::WINDOW_FRAMES; ++frame) {
                EXPECT_EQ(sharing, w == 0 ? true : static_cast<bool>(c.sharing_after[w - 1]))
                    << c.what << ": within window " << w;
                sharing = choice.after_frame(c.windows[w].work_us, c.windows[w].helper_us);
            }
            EXPECT_EQ(sharing, c.sharing_after[w]) << c.what << ": after window " << w;
        }
    }
}

TEST(DrawingThreadsChoice, OneSlowFrameAmongCheapOnesIsNotEnough) {
    Choice choice;
    for (int frame = 0; frame < Choice::WINDOW_FRAMES; ++frame) {
        choice.after_frame(CHEAP_SHARED.work_us, CHEAP_SHARED.helper_us);
    }
    ASSERT_FALSE(choice.sharing());
    // A frame that loads a song's level or waits on the system: the window's mean stays low.
    choice.after_frame(60000, 0);
    for (int frame = 1; frame < Choice::WINDOW_FRAMES; ++frame) {
        choice.after_frame(CHEAP_ALONE.work_us, 0);
    }
    EXPECT_FALSE(choice.sharing());
}

}  // namespace
