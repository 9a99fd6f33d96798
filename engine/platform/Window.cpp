/*
 * Opens an SDL window with an OpenGL context, keeps its size within what the driver and the
 * displays take, and reads drawn frames back. Window::create() tries one profile after another and
 * hands out a Window only once context and function table are both there, so the methods use them
 * unchecked. It also settles two facts the rest leans on: the drawable limit that sizes are
 * compared with, and whether the X server is bare, which changes how frames begin and how full
 * screen works. Drawing goes between beginFrame() and endFrame(); a false beginFrame() has already
 * let the server go.
 */
#include "engine/platform/Window.h"

#include <SDL2/SDL.h>

#ifdef SORVEL_HAVE_X11
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/base/Log.h"

namespace engine {

namespace {

// SDL holds these values globally and reads them when a window or context is made, so this has to
// run before SDL_CreateWindow(). The reset drops whatever was set earlier.
void setAttributes(GlProfile profile) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // A request, not a promise: create() reads back what was granted and warns below 8.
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

// The match is exact: "gl33" gives a list of just Gl33Core, with nothing to fall back on if it
// fails, while "GL33" brings a warning and the options' own list. Unset and empty count the same.
std::vector<GlProfile> profilesToTry(const WindowOptions& options) {
    const char* forced = std::getenv("SORVEL_GL_PROFILE");
    if (forced == nullptr || *forced == '\0') {
        return options.profiles;
    }
    // A profile added to the enum has to be added here too, or its name is reported as unknown.
    for (GlProfile p : {GlProfile::Gles2, GlProfile::Gl21, GlProfile::Gl33Core}) {
        if (std::strcmp(forced, profileName(p)) == 0) {
            return {p};
        }
    }
    logWarning("platform: SORVEL_GL_PROFILE=%s is not gles2, gl21 or gl33; ignored", forced);
    return options.profiles;
}

// The smallest of the driver's limits on what a frame may be drawn into.
PixelSize queryDrawableLimit(const GlFunctions& gl) {
    // Zeros stay where a query writes nothing, and atLeast() below lifts them to 64.
    GLint viewport[2] = {0, 0};
    GLint renderbuffer = 0;
    GLint texture = 0;
    gl.GetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    gl.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    // GLES 2 guarantees 64 of each; a driver that answers less (or nothing) is not believed.
    auto atLeast = [](GLint v) { return std::max<GLint>(v, 64); };
    // Viewport limits of 16384 x 8192 with a renderbuffer limit of 8192 and a texture limit of
    // 4096 give 4096 x 4096.
    const GLint common = std::min(atLeast(renderbuffer), atLeast(texture));
    return {std::min(atLeast(viewport[0]), common), std::min(atLeast(viewport[1]), common)};
}

// The bounding box of every display, in window units; zero when SDL knows of none.
PixelSize displaysSpan() {
    // Negative on an error, in which case the loop does not run and the span stays zero.
    const int count = SDL_GetNumVideoDisplays();
    SDL_Rect all{};
    bool any = false;
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(i, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) {
            continue;
        }
        if (any) {
            // Displays of 1920 x 1080 at (0, 0) and 1280 x 1024 at (1920, 0) span 3200 x 1080;
            // corners that no display covers count as well.
            SDL_UnionRect(&all, &bounds, &all);
        } else {
            all = bounds;
            any = true;
        }
    }
    return {all.w, all.h};
}

#ifdef SORVEL_HAVE_X11
// Null when SDL runs on something other than X11 (Wayland, offscreen), which callers take as
// "nothing to do here".
Display* xDisplayOf(SDL_Window* window, ::Window* xWindow = nullptr) {
    SDL_SysWMinfo info;
    // SDL checks this version before it fills the structure, so it has to be set first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return nullptr;
    }
    if (xWindow != nullptr) {
        *xWindow = info.info.x11.window;
    }
    return info.info.x11.display;
}

// Stands in for Xlib's default handler, which would end the process on an error.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

// The window (if any) that an X window property names.
bool windowProperty(Display* display, ::Window on, Atom name, ::Window& out) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    // Asks for one 32-bit item of type WINDOW. A missing property or one of another type still
    // returns Success, so type, format and count are checked too.
    const int status = XGetWindowProperty(display, on, name, 0, 1, False, XA_WINDOW, &type, &format,
                                          &count, &left, &data);
    const bool found = status == Success && type == XA_WINDOW && format == 32 && count == 1;
    if (found) {
        // Xlib delivers format 32 items as longs, 8 bytes each on 64-bit Linux, which is the size
        // of ::Window.
        out = *reinterpret_cast<::Window*>(data);
    }
    // Xlib may allocate a buffer even when the property does not fit the checks, so it is freed
    // either way.
    if (data != nullptr) {
        XFree(data);
    }
    return found;
}
#endif

// Whether the window is on an X server that no window manager runs on: nobody there acts on
// a request for full screen. A manager names its check window on the root window, and the
// check window names itself (a manager that has gone may leave a name of a window that is
// no more: the error that asking it brings is not fatal here).
bool onBareXServer(SDL_Window* window) {
#ifdef SORVEL_HAVE_X11
    Display* display = xDisplayOf(window);
    if (display == nullptr) {
        return false;
    }
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    // Errors of earlier requests arrive now, under the previous handler; the second XSync() below
    // brings in those of the queries before that handler returns. The handler is shared by the
    // whole process, so it is swapped only for this stretch.
    XSync(display, False);
    auto previous = XSetErrorHandler(ignoreXError);
    ::Window manager = 0;
    ::Window itself = 0;
    const bool managed = windowProperty(display, DefaultRootWindow(display), check, manager) &&
                         windowProperty(display, manager, check, itself) && itself == manager;
    XSync(display, False);
    XSetErrorHandler(previous);
    return !managed;
#else
    (void)window;
    return false;
#endif
}

}  // namespace

// A limit of 8192 x 8192 pixels at 2 pixels per unit allows 4096 x 4096 units, which displays
// spanning 3200 x 1080 cut to 3200 x 1080. A density below 1 counts as 1, and neither side falls
// below 1.
PixelSize largestWindowSize(PixelSize drawableLimit, double pixelsPerUnit, PixelSize displays) {
    const double density = pixelsPerUnit >= 1 ? pixelsPerUnit : 1;
    PixelSize out{std::max(1, static_cast<int>(drawableLimit.width / density)),
                  std::max(1, static_cast<int>(drawableLimit.height / density))};
    if (displays.width > 0 && displays.height > 0) {
        out.width = std::min(out.width, displays.width);
        out.height = std::min(out.height, displays.height);
    }
    return out;
}

// These spellings are also what SORVEL_GL_PROFILE is compared with.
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

// The first profile to yield a window, a context and the needed entry points wins; a failed
// attempt destroys what it made before the next one starts. The video subsystem started here is
// given back at the end when all fail, otherwise by ~Window().
std::unique_ptr<Window> Window::create(const WindowOptions& options) {
    // With no display at all SDL would still end up offscreen, but only after the Wayland
    // backend has complained; go there directly.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        // Has to come before SDL_InitSubSystem(), which picks the driver.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    }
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
        // This also makes the context current, which loading the table and the queries below
        // depend on.
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (context == nullptr) {
            logWarning("platform: no %s context: %s", profileName(profile), SDL_GetError());
            SDL_DestroyWindow(window);
            continue;
        }
        GlFunctions gl;
        if (!gl.load(profile == GlProfile::Gl33Core)) {
            SDL_GL_DeleteContext(context);
            SDL_DestroyWindow(window);
            continue;
        }
        // From here on the destructor cleans up. The constructor is private, so std::make_unique
        // cannot be used.
        std::unique_ptr<Window> out(new Window());
        out->window_ = window;
        out->context_ = context;
        out->profile_ = profile;
        out->gl_ = gl;
        out->vsync_ = options.vsync && SDL_GL_SetSwapInterval(1) == 0;
        if (!options.vsync) {
            // Set explicitly, since the interval a context starts with may not be 0.
            SDL_GL_SetSwapInterval(0);
        }
        SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &out->stencilBits_);
        if (out->stencilBits_ < 8) {
            logWarning("platform: only %d stencil bits; clipping will be coarse",
                       out->stencilBits_);
        }
        // Needs gl_ filled in, and must precede keepWithinLimits(), which reads limit_.
        out->limit_ = queryDrawableLimit(out->gl_);
        out->bareX_ = onBareXServer(window);
        if (options.resizable) {
            out->keepWithinLimits();
        }
        // GetString() may return null, which a std::string must not be built from.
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

// endFrame() goes first because it finds the display through window_, and a server still held
// would keep every other program waiting. The context goes before its window.
Window::~Window() {
    endFrame();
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

bool Window::oversized() const {
    const PixelSize size = drawableSize();
    if (size.width > limit_.width || size.height > limit_.height) {
        return true;
    }
#ifdef SORVEL_HAVE_X11
    // The X server may have taken a new size that SDL has not heard of yet; the driver asks
    // the server when the frame begins, so the server is asked here too, just before.
    ::Window xWindow = 0;
    if (Display* display = xDisplayOf(window_, &xWindow)) {
        ::Window root = 0;
        int x = 0;
        int y = 0;
        unsigned width = 0;
        unsigned height = 0;
        unsigned border = 0;
        unsigned depth = 0;
        // Returns 0 on failure, and SDL's answer above then stands.
        if (XGetGeometry(display, xWindow, &root, &x, &y, &width, &height, &border, &depth) != 0) {
            return width > static_cast<unsigned>(limit_.width) ||
                   height > static_cast<unsigned>(limit_.height);
        }
    }
#endif
    return false;
}

bool Window::beginFrame() {
#ifdef SORVEL_HAVE_X11
    // The server is held before the size is checked; otherwise a resize could slip in between the
    // check and the drawing. The flag keeps a repeated call from grabbing again.
    if (bareX_ && !holdingServer_) {
        if (Display* display = xDisplayOf(window_)) {
            XGrabServer(display);
            holdingServer_ = true;
        }
    }
#endif
    if (oversized()) {
        endFrame();
        return false;
    }
    return true;
}

// Does nothing when the server is not held, so an extra call is harmless.
void Window::endFrame() {
#ifdef SORVEL_HAVE_X11
    if (holdingServer_) {
        holdingServer_ = false;
        if (Display* display = xDisplayOf(window_)) {
            XUngrabServer(display);
            // Xlib buffers requests; without the flush the release could sit in the buffer while
            // other programs stay blocked.
            XFlush(display);
        }
    }
#endif
}

bool Window::keepWithinLimits() {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    const PixelSize drawable = drawableSize();
    // Pixels per window unit: a window 800 units wide with a drawable of 1600 pixels gives 2. It
    // is 1 while either width is zero.
    const double density =
        width > 0 && drawable.width > 0 ? static_cast<double>(drawable.width) / width : 1;
    const PixelSize largest = largestWindowSize(limit_, density, displaysSpan());
    // Set even when the present size fits, so that later resizing is held to it as well.
    SDL_SetWindowMaximumSize(window_, largest.width, largest.height);
    if (width <= largest.width && height <= largest.height) {
        return false;
    }
    logInfo("platform: window of %d x %d made %d x %d, the largest the screens and the driver take",
            width, height, std::min(width, largest.width), std::min(height, largest.height));
    // Each side is cut on its own: 5000 x 900 under a largest size of 3200 x 1080 becomes 3200 x
    // 900.
    SDL_SetWindowSize(window_, std::min(width, largest.width), std::min(height, largest.height));
    return true;
}

// SDL sets no full-screen flag for a window merely sized over the display, hence coversDisplay_.
bool Window::fullscreen() const {
    return coversDisplay_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Window::toggleFullscreen() {
    if (coversDisplay_) {
        coversDisplay_ = false;
        SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
        SDL_SetWindowPosition(window_, windowedX_, windowedY_);
        return;
    }
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    if (!full && bareX_) {
        SDL_Rect bounds{};
        // The index is negative on an error; the first display is used then.
        const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
        if (SDL_GetDisplayBounds(display, &bounds) != 0) {
            logWarning("platform: full screen could not be entered: %s", SDL_GetError());
            return;
        }
        // Saved before the window moves, as these are what the next toggle restores. A failure
        // above returns with nothing changed.
        SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
        SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
        coversDisplay_ = true;
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
        return;
    }
    // The desktop variant keeps the display's current mode instead of switching resolution.
    if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        logWarning("platform: full screen could not be %s: %s", full ? "left" : "entered",
                   SDL_GetError());
    }
}

void Window::swapBuffers() {
    SDL_GL_SwapWindow(window_);
}

// Call it before swapBuffers(), after which the back buffer's contents are undefined. Framebuffer
// 0 is left bound.
Image Window::readFrame() const {
    gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
    PixelSize size = drawableSize();
    Image image = readFramebuffer(gl_, 0, 0, size.width, size.height);
    for (size_t i = 3; i < image.rgba.size(); i += 4) {
        image.rgba[i] = 255;
    }
    return image;
}

// An empty size gives an empty image without touching GL. Otherwise the pack alignment stays at 1
// afterwards.
Image readFramebuffer(const GlFunctions& gl, int x, int y, int width, int height) {
    Image image;
    if (width <= 0 || height <= 0) {
        return image;
    }
    image.width = width;
    image.height = height;
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> bottomUp(row * height);
    // Rows must come without padding to fit the buffer: under an alignment of 8, a row of 3 pixels
    // would take 16 bytes instead of 12.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    image.rgba.resize(bottomUp.size());
    for (int r = 0; r < height; ++r) {
        // With a height of 3, row 0 of the image comes from row 2 as read, and row 2 from row 0.
        std::memcpy(image.rgba.data() + r * row, bottomUp.data() + (height - 1 - r) * row, row);
    }
    return image;
}

}  // namespace engine
