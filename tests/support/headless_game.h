// A Game on SDL's dummy video and audio drivers, made fresh for each test, with the load
// submitted as the menu submits it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "shell/game.h"

class HeadlessGame : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        game = std::make_unique<Game>();
    }

    void TearDown() override {
        if (game) {
            game->wait_for_loading_task();
        }
    }

    // Submits the address as the menu does: on the frame loop, inside the frame's hold of
    // state_lock.
    void submit(const std::string& url) {
        std::lock_guard lock(game->state_lock);
        game->load_song_from_url(url);
    }

    // Submits the address, waits for the loading task to end and returns its last status.
    std::string load(const std::string& url) {
        submit(url);
        game->wait_for_loading_task();
        std::lock_guard lock(game->state_lock);
        EXPECT_FALSE(game->loading);
        return game->loading_message;
    }

    std::unique_ptr<Game> game;
};
