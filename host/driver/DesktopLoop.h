#pragma once

#include "engine/base/Geometry.h"

union SDL_Event;
struct SDL_WindowEvent;
struct SDL_KeyboardEvent;
struct SDL_TouchFingerEvent;
class GameSession;

// What desktop events mean to the game: the left mouse button and fingers are touches in
// design points (none begins on the bars beside the picture), Escape and the Android back key
// are the back key (code 6), F11 toggles full screen, minimising or hiding the window is going
// to the background and restoring it is coming back; closing the window asks to quit. A resized
// window shows the running screen fitted inside it; the next screen takes its shape.
class DesktopEvents {
  public:
    explicit DesktopEvents(GameSession& session) : session_(session) {}

    void handle(const SDL_Event& event);
    bool quitRequested() const { return quit_; }

  private:
    void handleWindow(const SDL_WindowEvent& window);
    static bool isBackKey(const SDL_KeyboardEvent& key);
    static int fingerId(const SDL_TouchFingerEvent& finger);
    engine::Vec2 windowPointToDesign(int x, int y) const;
    engine::Vec2 fingerToDesign(const SDL_TouchFingerEvent& finger) const;
    // Whether the design point is on the running screen's visible part.
    static bool shows(engine::Vec2 design);

    GameSession& session_;
    bool mouseDown_ = false;
    bool quit_ = false;
};

// The interactive game loop on a window: paces the frames (or runs flat out on the virtual
// clock), hands SDL events to DesktopEvents, and ends on closing the window, 退出 on the exit
// confirmation or SIGINT/SIGTERM, after the background hook. Returns the exit status.
int runDesktopLoop(GameSession& session);
