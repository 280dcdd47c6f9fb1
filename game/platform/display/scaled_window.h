// The game's window: a fixed-size picture (the canvas) shown scaled to whatever size the window
// has, its aspect kept, with black bars where the shapes differ. SDL's renderer does the scaling,
// so mouse positions arrive in picture pixels; on HiDPI displays it draws at the display's own
// resolution. Full screen is the desktop's resolution, never a mode switch. Unless a renderer is
// asked for, an OpenGL renderer that is drawn in software gives way to SDL's software renderer.
// Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class ScaledWindow {
  public:
    struct Options {
        std::string title;
        int picture_width = 0;
        int picture_height = 0;
        bool full_screen = false;
        // A renderer by SDL's name ("software", "opengl", ...); empty lets SDL choose (the
        // SDL_RENDER_DRIVER variable still applies), but never OpenGL drawn in software.
        std::string renderer;
        // The first window's size in screen coordinates; 0 fits it to the display.
        int width = 0;
        int height = 0;
    };

    // Opens the window; throws std::runtime_error with SDL's reason when it cannot.
    explicit ScaledWindow(const Options& options);
    ~ScaledWindow();
    ScaledWindow(const ScaledWindow&) = delete;
    ScaledWindow& operator=(const ScaledWindow&) = delete;

    SDL_Window* window() const { return window_; }
    // Shows a picture of picture_width x picture_height ARGB8888 pixels.
    void present(const std::uint32_t* argb);
    void set_full_screen(bool on);
    bool full_screen() const;
    // The renderer SDL picked, e.g. "software".
    std::string renderer_name() const;

  private:
    // Whether the picture, scaled, leaves part of the window uncovered.
    bool has_bars() const;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int picture_width_;
    int picture_height_;
};

// The first window's size: the picture scaled, in quarter steps, to up to 85 % of the usable
// area (bars and panels left out, and a title bar's allowance) when it fits there at its own
// size, else scaled down to fit exactly. Sizes are in screen coordinates.
SDL_Point first_window_size(int picture_width, int picture_height, const SDL_Rect& usable);

// Whether OpenGL's name for its rasterizer (glGetString(GL_RENDERER)) is one of Mesa's that draw
// on the CPU.
bool is_software_rasterizer(std::string_view gl_rasterizer);
