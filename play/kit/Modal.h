#pragma once

#include <functional>
#include <memory>

#include "engine/scene/ColorLayer.h"
#include "engine/scene/Layer.h"
#include "engine/ui/MenuItem.h"

// The one window mechanism of the game: a dark full-window layer that takes every touch the
// window's own buttons do not, holding a child layer with the window's content. The owner adds
// it at z 140 with tag 140, fills getChildLayer() and closes it with close() or close2().
class Modal : public engine::ColorLayer {
  public:
    // Run once when a closing animation is over; may be empty.
    using Callback = std::function<void()>;

    // A ready modal popping its child layer up, or nullptr when it cannot be built.
    static std::shared_ptr<Modal> create();
    Modal();
    ~Modal() override;

    // The layer the owner puts the window's content on; valid while the modal lives.
    engine::Layer* getChildLayer() const { return childLayer_.get(); }
    // Squashes the window away; the callback runs 0.3 s later, just before the modal removes
    // itself. The callback is copied.
    void close(const Callback& callback);
    // Slides the window down out of view; the callback runs 0.5 s later, just before the modal
    // removes itself. The callback is copied.
    void close2(const Callback& callback);

    // The veil drawn behind the window (black at alpha 150).
    engine::ColorLayer* shade() const { return shade_.get(); }

    // The button the back key presses while the window is open: its close or cancel button.
    // A window without one (one that only its own button moves on) ignores the back key.
    void setBackItem(engine::MenuItem* item);
    // The back key on a screen that opens windows: while `owner` holds one (tag 140, a window
    // or the white fade that ends the main scene) its back item is pressed, unless it is
    // closing, and the answer is true: the screen does nothing else with the key, so that a
    // question to leave never comes over an open window. False when no window is open.
    static bool backKey(engine::Node& owner);

  private:
    bool init();
    void finishAfter(double seconds, const Callback& callback);

    std::shared_ptr<engine::ColorLayer> shade_;
    std::shared_ptr<engine::Layer> childLayer_;
    std::weak_ptr<engine::MenuItem> backItem_;
    bool closing_ = false;
};
