// The order in which the game has yt-dlp try its site handlers, checked against the installed
// yt-dlp: every handler is still there, and each address goes to the handler yt-dlp's own order
// gives it, from the services the game names to a plain file on a server.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/programs/media_extractor_run.h"
#include "platform/programs/subprocess.h"

namespace {

// The value the game passes with --use-extractors, read off a real command line.
std::string handler_order() {
    const std::vector<std::string> argv =
        media_extractor::detail::command_line(media_extractor::Settings{}, {}, "page");
    const auto option = std::find(argv.begin(), argv.end(), "--use-extractors");
    return option != argv.end() && option + 1 != argv.end() ? *(option + 1) : "";
}

TEST(HandlerOrder, EveryAddressKeepsTheHandlerYtDlpWouldGiveIt) {
    const std::string order = handler_order();
    ASSERT_FALSE(order.empty()) << "the command line names no handler order";
    // Address, and the handler that must take it.
    const std::vector<std::pair<std::string, std::string>> addresses = {
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "youtube"},
        {"https://youtu.be/dQw4w9WgXcQ", "youtube"},
        {"https://m.youtube.com/watch?v=dQw4w9WgXcQ", "youtube"},
        {"https://www.youtube.com/shorts/abcdefghijk", "youtube"},
        {"https://music.youtube.com/watch?v=dQw4w9WgXcQ", "youtube"},
        {"https://music.youtube.com/playlist?list=OLAK5uy_abcdefghijk", "youtube:tab"},
        {"https://www.youtube.com/playlist?list=PL0123456789", "youtube:tab"},
        {"https://soundcloud.com/artist/track", "soundcloud"},
        {"https://m.soundcloud.com/artist/track", "soundcloud"},
        {"https://soundcloud.com/artist/sets/album", "soundcloud:set"},
        {"https://vimeo.com/123456", "vimeo"},
        {"https://example.com/song.mp3", "generic"},
        {"http://127.0.0.1:8000/song.ogg", "generic"},
    };
    subprocess::Options options;
    options.argv = {"/usr/bin/python3", VANTORIX_SOURCE_DIR "/tests/support/handler_choice.py",
                    order};
    for (const auto& [address, handler] : addresses) {
        options.argv.push_back(address);
    }
    options.error_output = subprocess::ErrorOutput::capture;
    const subprocess::RunResult run = subprocess::run_to_completion(options, {});
    ASSERT_TRUE(run.status.succeeded()) << run.error_output;

    std::istringstream lines(run.output);
    std::string set;
    std::getline(lines, set);
    EXPECT_EQ(set, "same-set") << "the order leaves out or adds handlers";
    for (const auto& [address, handler] : addresses) {
        std::string listed, by_default, by_game;
        ASSERT_TRUE(lines >> listed >> by_default >> by_game) << run.output;
        EXPECT_EQ(listed, address);
        EXPECT_EQ(by_game, by_default) << address;
        EXPECT_EQ(by_game, handler) << address;
    }
}

}  // namespace
