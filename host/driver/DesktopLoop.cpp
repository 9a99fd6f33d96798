#include "host/driver/DesktopLoop.h"

#include <SDL.h>

#include <algorithm>

#include "engine/input/KeyListener.h"
#include "engine/platform/FramePacer.h"
#include "engine/scene/SceneRunner.h"
#include "host/driver/GameSession.h"
#include "host/driver/QuitSignals.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60;
// A frame that stalled (a dragged window, a debugger) counts as at most this much game time.
constexpr double kLongestFrame = 0.25;
// The mouse and the fingers get separate touch ids so that one cannot end the other's touch.
constexpr int kMouseTouch = 0;

}  // namespace

void DesktopEvents::handle(const SDL_Event& event) {
    engine::SceneRunner& runner = engine::SceneRunner::shared();
    switch (event.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_WINDOWEVENT:
            handleWindow(event.window);
            break;
        case SDL_MOUSEBUTTONDOWN:
            // Touch screens also report their fingers as a mouse; the finger events serve
            // those.
            if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
                const engine::Vec2 at = windowPointToDesign(event.button.x, event.button.y);
                // A press on a bar beside the picture is no touch: a phone has no such place.
                if (shows(at)) {
                    mouseDown_ = true;
                    runner.touchBegan(kMouseTouch, at);
                }
            }
            break;
        case SDL_MOUSEMOTION:
            // Only a drag whose press began on the picture is followed; it may then leave the
            // picture, as the point is not checked again.
            if (mouseDown_ && event.motion.which != SDL_TOUCH_MOUSEID) {
                runner.touchMoved(kMouseTouch, windowPointToDesign(event.motion.x, event.motion.y));
            }
            break;
        case SDL_MOUSEBUTTONUP:
            // The release counts wherever it happens, so a touch that began also ends. A press
            // refused on a bar left mouseDown_ false, and its release is dropped here.
            if (event.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                runner.touchEnded(kMouseTouch, windowPointToDesign(event.button.x, event.button.y));
            }
            break;
        case SDL_FINGERDOWN:
            if (shows(fingerToDesign(event.tfinger))) {
                runner.touchBegan(fingerId(event.tfinger), fingerToDesign(event.tfinger));
            }
            break;
        case SDL_FINGERMOTION:
            runner.touchMoved(fingerId(event.tfinger), fingerToDesign(event.tfinger));
            break;
        case SDL_FINGERUP:
            runner.touchEnded(fingerId(event.tfinger), fingerToDesign(event.tfinger));
            break;
        case SDL_KEYDOWN:
            // A held key sends repeated key-downs; only the first counts, or holding F11 would
            // flip full screen back and forth.
            if (isBackKey(event.key) && !event.key.repeat) {
                runner.keyPressed(engine::KeyCode::kBack);
            } else if (event.key.keysym.sym == SDLK_F11 && !event.key.repeat) {
                session_.toggleFullscreen();
            }
            break;
        case SDL_KEYUP:
            if (isBackKey(event.key)) {
                runner.keyReleased(engine::KeyCode::kBack);
            }
            break;
        default:
            break;
    }
}

bool DesktopEvents::isBackKey(const SDL_KeyboardEvent& key) {
    return key.keysym.sym == SDLK_ESCAPE || key.keysym.sym == SDLK_AC_BACK;
}

int DesktopEvents::fingerId(const SDL_TouchFingerEvent& finger) {
    // The low 16 bits plus one give 1 to 65536, never kMouseTouch: finger 0 becomes 1, finger
    // 65535 becomes 65536.
    return 1 + static_cast<int>(finger.fingerId & 0xffff);
}

void DesktopEvents::handleWindow(const SDL_WindowEvent& window) {
    switch (window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (engine::Window* w = session_.window()) {
                // A size past what the screens and the driver take is sized back at once,
                // before anything is drawn at it; the window's next size change brings the
                // size it takes.
                if (w->keepWithinLimits()) {
                    break;
                }
                // Drawn at the window's pixel size, which exceeds its size in window units on
                // high-density screens.
                const engine::PixelSize size = w->drawableSize();
                session_.setFrameSize(size.width, size.height);
                const Uint32 flags = SDL_GetWindowFlags(w->sdlWindow());
                if (!w->fullscreen() && (flags & SDL_WINDOW_MAXIMIZED) == 0) {
                    session_.noteWindowSize(window.data1, window.data2);
                }
            }
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            session_.invalidateFrame();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            session_.enterBackground();
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
            session_.enterForeground();
            break;
        case SDL_WINDOWEVENT_CLOSE:
            quit_ = true;
            break;
        default:
            break;
    }
}

// Mouse points are in window units, which differ from drawable pixels on HiDPI screens.
engine::Vec2 DesktopEvents::windowPointToDesign(int x, int y) const {
    // The scale stays 1 without a window or with an empty one, which also avoids dividing by zero.
    // With 576 units across 1152 pixels, sx is 2 and x = 100 becomes 200.
    float sx = 1;
    float sy = 1;
    if (engine::Window* w = session_.window()) {
        int ww = 0;
        int wh = 0;
        SDL_GetWindowSize(w->sdlWindow(), &ww, &wh);
        const engine::PixelSize drawable = w->drawableSize();
        if (ww > 0 && wh > 0) {
            sx = static_cast<float>(drawable.width) / static_cast<float>(ww);
            sy = static_cast<float>(drawable.height) / static_cast<float>(wh);
        }
    }
    return engine::SceneRunner::shared().frameToDesign(
        {static_cast<float>(x) * sx, static_cast<float>(y) * sy});
}

bool DesktopEvents::shows(engine::Vec2 design) {
    const engine::Rect& visible = engine::SceneRunner::shared().fit().visible;
    return visible.contains(design);
}

engine::Vec2 DesktopEvents::fingerToDesign(const SDL_TouchFingerEvent& finger) const {
    const engine::Size frame = engine::SceneRunner::shared().frameSize();
    // SDL gives finger positions as fractions of the window, so the frame size alone scales them:
    // 0.5 of a 1152 pixel frame is 576.
    return engine::SceneRunner::shared().frameToDesign(
        {finger.x * frame.width, finger.y * frame.height});
}

int runDesktopLoop(GameSession& session) {
    DesktopEvents events(session);
    engine::FramePacer pacer(kFrameSeconds);
    SDL_Event event;
    while (!events.quitRequested() && !session.quitRequested() && !quitSignalled()) {
        if (session.inBackground()) {
            // Nothing runs and nothing is drawn until the window comes back.
            if (SDL_WaitEventTimeout(&event, 100)) {
                events.handle(event);
            }
            pacer.reset();
            continue;
        }
        // Virtual time skips the pacer and its wait altogether. Otherwise a stall of 2 s steps the
        // game by 0.25 s.
        const double dt = session.virtualTime() ? kFrameSeconds
                                                : std::min(pacer.waitForNextFrame(), kLongestFrame);
        while (SDL_PollEvent(&event)) {
            events.handle(event);
        }
        // An event just handled may have sent the session to the background; the next pass then
        // waits instead.
        if (!session.inBackground()) {
            session.stepFrame(dt);
        }
    }
    // Runs the background hook if it has not run yet and waits for the saves; the session's
    // destructor may call it again without effect.
    session.quit();
    return 0;
}
