#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/image/Image.h"
#include "engine/platform/GlFunctions.h"

struct SDL_Window;

namespace engine {

enum class GlProfile { Gles2, Gl21, Gl33Core };
const char* profileName(GlProfile profile);

struct WindowOptions {
    std::string title = "Sorvel";
    int width = 384;  // in pixels
    int height = 512;
    bool resizable = false;
    bool visible = true;
    bool vsync = true;  // asked for; the frame pacer keeps time whether or not it is granted
    // Contexts tried in order until one comes up. The environment variable SORVEL_GL_PROFILE
    // (gles2, gl21 or gl33) narrows the list to that one.
    std::vector<GlProfile> profiles = {GlProfile::Gles2, GlProfile::Gl21, GlProfile::Gl33Core};
};

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// An SDL window with a current OpenGL context: 8 bits each of red, green, blue and alpha, a
// 24-bit depth and an 8-bit stencil buffer. With SDL_VIDEODRIVER=offscreen the same code
// renders into an EGL surface with no display at all.
class Window {
  public:
    // Nothing and log lines (one per failed attempt) when no context comes up.
    static std::unique_ptr<Window> create(const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdlWindow() const { return window_; }  // for event handling; owned here
    GlProfile profile() const { return profile_; }
    const GlFunctions& gl() const { return gl_; }
    PixelSize drawableSize() const;
    // The largest drawable the driver takes: the smallest of its viewport, renderbuffer and
    // texture limits. Nothing is drawn or allocated past it.
    PixelSize drawableLimit() const { return limit_; }
    // Whether the window has grown past drawableLimit() (a bare X server, with no window
    // manager to hold the window's largest size, takes any size it is asked for).
    bool oversized() const;
    // A frame is drawn between these two. False (and the frame is not drawn) when the window is
    // oversized(). On a bare X server another program may resize the window at any moment and
    // the driver asks for the window's size again during the frame (after every viewport
    // change), so the server holds every other program's requests until the frame is drawn.
    bool beginFrame();
    void endFrame();
    // Sets the window's largest size again (the displays or the pixel density may have
    // changed) and, when the window is larger, sizes it back within it. True when it had to.
    bool keepWithinLimits();
    bool hasVsync() const { return vsync_; }
    int stencilBits() const { return stencilBits_; }
    // "OpenGL ES 3.2 Mesa 22.3.6" and the like, for logs.
    const std::string& versionString() const { return version_; }

    // F11: full screen on the window's display, or back to the window as it was. A window
    // manager does it where there is one; on a bare X server, which has none to ask, the
    // window itself is moved and sized over the display and back.
    void toggleFullscreen();
    bool fullscreen() const;

    void swapBuffers();
    // The frame drawn so far in the default framebuffer, rows from the top, alpha forced to
    // opaque (the screen has no transparency).
    Image readFrame() const;

  private:
    Window() = default;
    SDL_Window* window_ = nullptr;  // owned; destroyed with the context in ~Window
    void* context_ = nullptr;       // SDL_GLContext, owned
    GlProfile profile_ = GlProfile::Gles2;
    GlFunctions gl_;
    bool vsync_ = false;
    int stencilBits_ = 0;
    std::string version_;
    PixelSize limit_;
    // Full screen without a window manager: the window's place and size before it.
    bool bareX_ = false;  // on an X server that no window manager runs on
    bool holdingServer_ = false;
    bool coversDisplay_ = false;
    int windowedX_ = 0;
    int windowedY_ = 0;
    int windowedWidth_ = 0;
    int windowedHeight_ = 0;
};

// The largest window, in window units, whose drawable stays within `drawableLimit` pixels
// (`pixelsPerUnit` of them per unit on high-density screens) and that is no larger than the
// area all displays span together (`displays`, window units; zero: not known).
PixelSize largestWindowSize(PixelSize drawableLimit, double pixelsPerUnit, PixelSize displays);

// Reads a rectangle of the bound framebuffer (origin bottom left, GL convention) into an
// Image with rows from the top.
Image readFramebuffer(const GlFunctions& gl, int x, int y, int width, int height);

}  // namespace engine
