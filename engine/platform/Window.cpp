/*
 * Opens an SDL window with a GL context by trying profiles in turn, and reads drawn pixels back
 * into images. Each attempt sets attributes, creates a window and a context, then loads the
 * function table; a failure undoes that attempt and moves on to the next profile. The first
 * success hands its handles to a Window, which releases them and its hold on SDL video when
 * destroyed. Pixel reads go through the loaded table and need the context current.
 */
#include "engine/platform/Window.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

#include "engine/base/Log.h"

namespace engine {

namespace {

void setAttributes(GlProfile profile) {
    // SDL keeps these attributes between attempts, so they go back to defaults before the next
    // profile's values are set.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    switch (profile) {
        case GlProfile::Gles2:
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
            break;
        case GlProfile::Gl21:
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
            break;
        case GlProfile::Gl33Core:
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
            break;
    }
}

// A known name in the variable replaces the caller's list, even with a profile the list does not
// hold. Unset, empty or unknown values leave the list as it is.
std::vector<GlProfile> profilesToTry(const WindowOptions& options) {
    const char* forced = std::getenv("SORVEL_GL_PROFILE");
    if (forced == nullptr || *forced == '\0') {
        return options.profiles;
    }
    for (GlProfile p : {GlProfile::Gles2, GlProfile::Gl21, GlProfile::Gl33Core}) {
        if (std::strcmp(forced, profileName(p)) == 0) {
            return {p};
        }
    }
    logWarning("platform: SORVEL_GL_PROFILE=%s is not gles2, gl21 or gl33; ignored", forced);
    return options.profiles;
}

}  // namespace

const char* profileName(GlProfile profile) {
    switch (profile) {
        case GlProfile::Gles2:
            return "gles2";
        case GlProfile::Gl21:
            return "gl21";
        case GlProfile::Gl33Core:
            return "gl33";
    }
    return "?";
}

std::unique_ptr<Window> Window::create(const WindowOptions& options) {
    // With no display at all SDL would still end up offscreen, but only after the Wayland
    // backend has complained; go there directly.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        // SDL picks its driver while video starts, so the hint has to come before
        // SDL_InitSubSystem.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    }
    // SDL counts these starts. This one is paired with a single SDL_QuitSubSystem: in ~Window on
    // success, or at the end of this function when no profile works.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        logError("platform: cannot start SDL video: %s", SDL_GetError());
        return nullptr;
    }
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= options.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (options.resizable) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    for (GlProfile profile : profilesToTry(options)) {
        // Attributes choose the surface configuration as well as the context, so each attempt
        // gets a window of its own.
        setAttributes(profile);
        SDL_Window* window =
            SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             options.width, options.height, flags);
        if (window == nullptr) {
            logWarning("platform: no %s window: %s", profileName(profile), SDL_GetError());
            continue;
        }
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (context == nullptr) {
            logWarning("platform: no %s context: %s", profileName(profile), SDL_GetError());
            SDL_DestroyWindow(window);
            continue;
        }
        GlFunctions gl;
        // Creating the context also made it current, which the lookups rely on. A missing entry
        // point rejects the profile just as a failed context does.
        if (!gl.load(profile == GlProfile::Gl33Core)) {
            SDL_GL_DeleteContext(context);
            SDL_DestroyWindow(window);
            continue;
        }
        std::unique_ptr<Window> out(new Window());
        out->window_ = window;
        out->context_ = context;
        out->profile_ = profile;
        out->gl_ = gl;
        // The swap interval is set to 1 only when vsync was asked for, and a refusal just leaves
        // the flag false.
        out->vsync_ = options.vsync && SDL_GL_SetSwapInterval(1) == 0;
        if (!options.vsync) {
            SDL_GL_SetSwapInterval(0);
        }
        // The stencil size obtained can differ from the one requested, so it is read back from the
        // context.
        SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &out->stencilBits_);
        if (out->stencilBits_ < 8) {
            logWarning("platform: only %d stencil bits; clipping will be coarse",
                       out->stencilBits_);
        }
        // GetString gives null on failure, and a std::string must not be built from null.
        const auto* version = reinterpret_cast<const char*>(out->gl_.GetString(GL_VERSION));
        out->version_ = version != nullptr ? version : "";
        logDebug("platform: %s context, %s, %s driver, vsync %s", profileName(profile),
                 out->version_.c_str(), SDL_GetCurrentVideoDriver(), out->vsync_ ? "on" : "off");
        return out;
    }
    logError("platform: no OpenGL context could be created");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
}

// The context goes before the window it was made for. Video is released only if a window was held,
// which matches the one start in create().
Window::~Window() {
    if (context_ != nullptr) {
        SDL_GL_DeleteContext(context_);
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

PixelSize Window::drawableSize() const {
    PixelSize size;
    SDL_GL_GetDrawableSize(window_, &size.width, &size.height);
    return size;
}

void Window::swapBuffers() {
    SDL_GL_SwapWindow(window_);
}

Image Window::readFrame() const {
    // The default framebuffer stays bound afterwards, so a caller in the middle of drawing to an
    // offscreen target must bind that target again.
    gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
    PixelSize size = drawableSize();
    Image image = readFramebuffer(gl_, 0, 0, size.width, size.height);
    for (size_t i = 3; i < image.rgba.size(); i += 4) {
        image.rgba[i] = 255;
    }
    return image;
}

Image readFramebuffer(const GlFunctions& gl, int x, int y, int width, int height) {
    Image image;
    // A negative size would turn into a huge size_t below, so it yields an empty image, as zero
    // does.
    if (width <= 0 || height <= 0) {
        return image;
    }
    image.width = width;
    image.height = height;
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> bottomUp(row * height);
    // Rows in the buffer have no padding. With an alignment of 8, a row of 3 pixels (12 bytes)
    // would be padded to 16 and no longer match row.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    image.rgba.resize(bottomUp.size());
    for (int r = 0; r < height; ++r) {
        // GL delivers the bottom row first, so the order is mirrored: with height 3, output row 0
        // comes from input row 2.
        std::memcpy(image.rgba.data() + r * row, bottomUp.data() + (height - 1 - r) * row, row);
    }
    return image;
}

}  // namespace engine
