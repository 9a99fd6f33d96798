#pragma once

#include <functional>
#include <memory>

#include "engine/scene/ColorLayer.h"
#include "engine/scene/Layer.h"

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

  private:
    bool init();
    void finishAfter(double seconds, const Callback& callback);

    std::shared_ptr<engine::ColorLayer> shade_;
    std::shared_ptr<engine::Layer> childLayer_;
};
