#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/input/TouchRouter.h"
#include "engine/scene/Scene.h"
#include "engine/scene/ScreenFit.h"

namespace engine {

// How one scene gives way to the next.
struct SceneTransition {
    enum class Kind { None, FadeThroughBlack, CrossFade };
    Kind kind = Kind::None;
    double seconds = 0;

    static SceneTransition none() { return {}; }
    // The old scene darkens to black over the first half, the new one comes up from black over
    // the second.
    static SceneTransition fadeThroughBlack(double seconds) {
        return {Kind::FadeThroughBlack, seconds};
    }
    // The old scene fades out over the new one.
    static SceneTransition crossFade(double seconds) { return {Kind::CrossFade, seconds}; }
};

// What the renderer draws this frame: `below`, then `above` (if any) at `aboveOpacity`, then a
// black veil at `blackOpacity` (if not 0).
struct SceneComposition {
    Scene* below = nullptr;
    Scene* above = nullptr;
    uint8_t aboveOpacity = 255;
    uint8_t blackOpacity = 0;
};

// Runs the one scene on screen: scene changes, the frame loop on frame time that the host (or a
// test) steps, the screen's fit policy, the host's overlays, and touch and key input.
//
// Screen: the design area is 768 x 1024 points unless told otherwise, and ScreenFit says which
// part of it a frame shows. A scene keeps the visible rectangle it was built for: when the frame
// changes shape under it, that rectangle is shown fitted inside the new frame, and the next
// scene is built for the new shape. Everything the game sees is in design points.
class SceneRunner {
  public:
    // The current runtime's runner.
    static SceneRunner& shared();
    SceneRunner();
    ~SceneRunner();
    SceneRunner(const SceneRunner&) = delete;
    SceneRunner& operator=(const SceneRunner&) = delete;

    // Ends the scenes (their exit hooks run) and forgets input; the runtime calls it first on
    // its way out.
    void endScenes();

    // --- screen -------------------------------------------------------------------------------
    // Also gives the running scene the new fit at once (it is called at launch).
    void setDesignResolution(Size designPoints);
    // The window's size in physical pixels. The running scene keeps its visible rectangle.
    void setFrameSize(Size pixels);
    Size frameSize() const { return frameSize_; }
    // The design area in design points (what screens call the window size).
    Size windowSize() const { return design_; }
    // The part of the design plane the running scene lays out against; while buildScene()
    // runs, the one the scene being built will enter with.
    Size visibleSize() const { return building_ ? building_->size : fit_.visible.size; }
    // The bottom-left corner of the visible part, in design points (as visibleSize()).
    Vec2 visibleOrigin() const { return building_ ? building_->origin : fit_.visible.origin; }
    // The visible rectangle a scene built now is laid out for: the frame's shape as it is now.
    Rect layoutRect() const { return ScreenFit::layoutRect(design_, frameSize_); }
    // Physical pixels per design point.
    float frameScale() const { return fit_.scale; }
    // The visible rectangle, the whole frame's view (bars included) and the scale.
    const ScreenFit& fit() const { return fit_; }
    // A point of the frame (pixels, origin top left, y down) in design points.
    Vec2 frameToDesign(Vec2 pixel) const { return fit_.frameToDesign(pixel); }

    // --- scenes -------------------------------------------------------------------------------
    // Builds the next scene for the frame as it is now: while `build` runs, visibleSize() and
    // visibleOrigin() give layoutRect(), although the running scene is still shown with its own
    // rectangle; handed to replaceScene(), the scene enters with the rectangle it was built for.
    // Scenes built otherwise enter with the frame's shape at the moment they enter.
    std::shared_ptr<Scene> buildScene(const std::function<std::shared_ptr<Scene>()>& build);
    // Shows the first scene at once (it enters now).
    void runFirstScene(std::shared_ptr<Scene> scene);
    // Replaces the scene on screen at the start of the next frame. The old scene's exit hooks
    // run and it is destroyed when the change (and its transition) is over; the new one enters
    // when the change starts. There is no stack. The old scene hears no input once the change
    // starts; during a cross-fade the new one, already running beneath it, hears touches and
    // keys, while through black nobody does. A change asked for during a transition cuts that
    // transition short.
    void replaceScene(std::shared_ptr<Scene> scene,
                      SceneTransition transition = SceneTransition::none());
    Scene* runningScene() const { return running_.get(); }
    // Told of every scene change as it takes effect: the scene that goes (nullptr before the
    // first one) and the scene that comes, with its transition. For tools that record the
    // flow of a run; one observer at a time, an empty one removes it.
    using ChangeObserver = std::function<void(Scene* from, Scene* to, const SceneTransition&)>;
    void setChangeObserver(ChangeObserver observer) { changeObserver_ = std::move(observer); }
    bool inTransition() const { return outgoing_ != nullptr; }
    SceneComposition composition() const;

    // --- frame loop ---------------------------------------------------------------------------
    void setFrameInterval(double seconds) { frameInterval_ = seconds; }
    double frameInterval() const { return frameInterval_; }
    // While stopped, frames do nothing: no actions, updates or scheduled calls.
    void stopLoop() { loopRunning_ = false; }
    void startLoop() { loopRunning_ = true; }
    bool loopRunning() const { return loopRunning_; }
    // One frame of dt seconds: the pending scene change, the transition, then every running
    // node's actions, per-frame updates and scheduled calls, then the scene's world. False when
    // the loop is stopped.
    bool stepFrame(double dt);
    bool stepFrame() { return stepFrame(frameInterval_); }
    // Steps whole frames of the frame interval until `seconds` of frame time have passed.
    void stepSeconds(double seconds);
    uint64_t frameCount() const { return frameCount_; }
    // Frame time run so far, in seconds.
    double time() const { return time_; }

    // --- overlays -----------------------------------------------------------------------------
    // The host's own layers (its dialogs, advert stand-ins): drawn above the running scene and
    // its transition in the order added, in the scene's design points; never part of a scene,
    // so they stay across scene changes and no screen sees them among its children. They run
    // (actions, scheduled calls) with the frame loop. While a modal overlay is there, the newest
    // one takes every touch and key and the scenes hear none, also during a transition; other
    // overlays take no input.
    void addOverlay(std::shared_ptr<Node> overlay, bool modal);
    // Takes it away (its exit hooks run); nothing when it is not an overlay.
    void removeOverlay(const Node* overlay);
    // Drawing order, bottom first.
    const std::vector<std::shared_ptr<Node>>& overlays() const { return overlays_; }
    bool modalOverlayShown() const { return topModal() != nullptr; }

    // --- input (design points) ----------------------------------------------------------------
    void touchBegan(int id, Vec2 location);
    void touchMoved(int id, Vec2 location);
    void touchEnded(int id, Vec2 location);
    void touchCancelled(int id, Vec2 location);
    // A touch that goes down and comes up at one point.
    void tap(Vec2 location, int id = 0) {
        touchBegan(id, location);
        touchEnded(id, location);
    }
    void keyPressed(int keyCode);
    void keyReleased(int keyCode);
    const TouchRouter& touchRouter() const { return router_; }

  private:
    // The running scene (or the next to enter) takes the frame's current shape.
    void adoptFrameShape();
    // The scene that enters takes the rectangle it was built for.
    void adoptShapeOf(const std::shared_ptr<Scene>& entering);
    Node* topModal() const;
    void applyPendingChange();
    void finishTransition();
    void endScene(std::shared_ptr<Scene>& scene);
    // One frame of actions, updates, timers and physics.
    void advance(double dt);
    // Lets the texture cache drop what the scenes ended since the last call left behind.
    void releaseLeftPictures();
    void collectTouchListeners(Node& node);
    void collectKeyListeners(Node& node);
    void dispatchKey(int keyCode, bool pressed);
    void collectNodes(Node& node);
    Touch* findTouch(int id);
    bool inputBlocked() const {
        return !running_ ||
               (outgoing_ != nullptr && transition_.kind != SceneTransition::Kind::CrossFade);
    }

    Size design_{768, 1024};
    Size frameSize_{768, 1024};
    ScreenFit fit_;
    std::optional<Rect> building_;  // while buildScene() runs
    std::weak_ptr<Scene> built_;    // the scene buildScene() made last, and its rectangle
    Rect builtRect_;

    std::vector<std::shared_ptr<Node>> overlays_;
    std::vector<Node*> modal_;  // the modal ones among overlays_, oldest first
    std::vector<std::shared_ptr<Node>> removedOverlays_;  // kept until the next frame

    std::shared_ptr<Scene> running_;
    std::shared_ptr<Scene> outgoing_;  // during a transition
    SceneTransition transition_;
    double transitionElapsed_ = 0;
    std::shared_ptr<Scene> pending_;
    SceneTransition pendingTransition_;
    bool hasPending_ = false;
    ChangeObserver changeObserver_;

    double frameInterval_ = 1.0 / 60;
    bool loopRunning_ = true;
    bool picturesLeft_ = false;  // a scene ended; its pictures are not yet released
    uint64_t frameCount_ = 0;
    double time_ = 0;

    // Reused every frame and every event so that steady frames allocate nothing.
    std::vector<std::shared_ptr<Node>> walk_;
    std::vector<std::shared_ptr<TouchListener>> touchCandidates_;
    std::vector<std::shared_ptr<KeyListener>> keyCandidates_;
    std::vector<Touch> touches_;
    TouchRouter router_;
};

}  // namespace engine
