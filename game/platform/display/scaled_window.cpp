// ScaledWindow: one streaming texture the size of the picture, copied to the window through the
// renderer's logical size (which also maps mouse events into picture pixels).
#include "platform/display/scaled_window.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace {

// Room a window manager's title bar and frame take beyond the usable area's own margins.
constexpr int TITLE_BAR_ALLOWANCE = 48;
constexpr double ROOMY_SHARE = 0.85;
// glGetString's argument for the rasterizer's name (GL_RENDERER).
constexpr unsigned int GL_RENDERER_NAME = 0x1F01;

std::runtime_error sdl_failure(const std::string& what) {
    return std::runtime_error(what + ": " + SDL_GetError());
}

SDL_Point size_for_display(const ScaledWindow::Options& options) {
    if (options.width > 0 && options.height > 0) {
        return {options.width, options.height};
    }
    SDL_Rect usable{0, 0, options.picture_width, options.picture_height + TITLE_BAR_ALLOWANCE};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        return {options.picture_width, options.picture_height};
    }
    return first_window_size(options.picture_width, options.picture_height, usable);
}

// The rasterizer behind a renderer that draws through OpenGL ("llvmpipe (LLVM 15.0.6, 256
// bits)"), or "" for any other renderer. Right after the renderer is made its context is current.
std::string gl_rasterizer_of(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr ||
        !std::string_view(info.name).starts_with("opengl")) {
        return "";
    }
    using GetString = const unsigned char*(SDLCALL*)(unsigned int);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get_string != nullptr ? get_string(GL_RENDERER_NAME) : nullptr;
    return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

}  // namespace

bool is_software_rasterizer(std::string_view gl_rasterizer) {
    std::string lower(gl_rasterizer);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const std::string_view software :
         {"llvmpipe", "softpipe", "software rasterizer", "swrast", "swr "}) {
        if (lower.find(software) != std::string::npos) {
            return true;
        }
    }
    return false;
}

SDL_Point first_window_size(int picture_width, int picture_height, const SDL_Rect& usable) {
    const double fit =
        std::min(static_cast<double>(usable.w) / picture_width,
                 static_cast<double>(usable.h - TITLE_BAR_ALLOWANCE) / picture_height);
    double scale = fit;
    if (fit >= 1) {
        scale = std::max(1.0, std::floor(fit * ROOMY_SHARE * 4) / 4);
    }
    scale = std::max(scale, 0.1);
    return {std::max(1, static_cast<int>(picture_width * scale)),
            std::max(1, static_cast<int>(picture_height * scale))};
}

ScaledWindow::ScaledWindow(const Options& options)
    : picture_width_(options.picture_width), picture_height_(options.picture_height) {
    const SDL_Point size = size_for_display(options);
    // Hidden until the renderer is made: an OpenGL renderer may recreate the window, and a
    // window shown before that would be a different one from the one the player sees.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (options.full_screen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, size.x, size.y, flags);
    if (window_ == nullptr) {
        throw sdl_failure("Cannot open the window");
    }
    if (!options.renderer.empty()) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, options.renderer.c_str());
    }
    const bool renderer_asked_for = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    // Between frames the picture changes whole, so a synchronised present would only add a wait
    // to the frame clock's own.
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    // Without a GPU, SDL's first choice is OpenGL drawn on the CPU by Mesa, whose threads spend
    // more on showing the picture than the game does on drawing it; SDL's software renderer
    // copies it into the window instead.
    if (renderer_ != nullptr && !renderer_asked_for &&
        is_software_rasterizer(gl_rasterizer_of(renderer_))) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_ == nullptr) {
            renderer_ = SDL_CreateRenderer(window_, -1, 0);  // slow is better than none
        }
    }
    if (renderer_ == nullptr) {
        const std::runtime_error failure = sdl_failure("Cannot draw in the window");
        SDL_DestroyWindow(window_);
        throw failure;
    }
    // Smooth scaling where a GPU does it; drawn in software, linear filtering costs several
    // times what the nearest pixel does (a third of a frame at 1920 x 1080), so software keeps
    // to the nearest pixel, which whole multiples show sharp anyway.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY,
                renderer_name() == "software" ? "nearest" : "linear");
    // The picture is opaque, so its alpha byte can go unread: as RGB888 it is the window
    // surface's own format, which the software renderer copies row by row; as ARGB8888 it was
    // converted pixel by pixel, half the present's time.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 picture_width_, picture_height_);
    if (texture_ == nullptr ||
        SDL_RenderSetLogicalSize(renderer_, picture_width_, picture_height_) != 0) {
        const std::runtime_error failure = sdl_failure("Cannot draw in the window");
        if (texture_ != nullptr) {
            SDL_DestroyTexture(texture_);
        }
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        throw failure;
    }
    SDL_SetWindowMinimumSize(window_, picture_width_ / 4, picture_height_ / 4);
    SDL_ShowWindow(window_);
}

ScaledWindow::~ScaledWindow() {
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
}

void ScaledWindow::present(const std::uint32_t* argb) {
    SDL_UpdateTexture(texture_, nullptr, argb,
                      picture_width_ * static_cast<int>(sizeof(std::uint32_t)));
    // The bars are black; the picture covers the rest, so without bars nothing needs clearing.
    if (has_bars()) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

bool ScaledWindow::has_bars() const {
    int output_width = 0;
    int output_height = 0;
    SDL_Rect viewport{};
    float scale_x = 1;
    float scale_y = 1;
    if (SDL_GetRendererOutputSize(renderer_, &output_width, &output_height) != 0) {
        return true;
    }
    SDL_RenderGetViewport(renderer_, &viewport);
    SDL_RenderGetScale(renderer_, &scale_x, &scale_y);
    return viewport.x != 0 || viewport.y != 0 || viewport.w * scale_x < output_width ||
           viewport.h * scale_y < output_height;
}

void ScaledWindow::set_full_screen(bool on) {
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool ScaledWindow::full_screen() const {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
           SDL_WINDOW_FULLSCREEN_DESKTOP;
}

std::string ScaledWindow::renderer_name() const {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) != 0 || info.name == nullptr) {
        return "unknown";
    }
    return info.name;
}
