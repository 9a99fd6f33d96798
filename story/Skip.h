#pragma once

#include <functional>
#include <memory>

#include "engine/scene/Layer.h"
#include "engine/ui/MenuItem.h"

// The skip button of every story scene, in the lower right corner. It takes no touches
// itself beyond its button; the owner adds it at z and tag 141, above everything else, and
// decides where skipping leads through the callback.
class Skip : public engine::Layer {
  public:
    using Callback = std::function<void()>;

    static constexpr int kTag = 141;

    // A ready control, or nullptr when it cannot be built.
    static std::shared_ptr<Skip> create();
    Skip();
    ~Skip() override;

    // Run when a touch that began on the button ends on it; replaces any earlier callback.
    void setCallBack(Callback callback);

    // The button (nullptr when its picture is missing).
    engine::MenuItem* button() const { return button_.get(); }

  private:
    bool init();
    void pressed();

    Callback callback_;
    std::shared_ptr<engine::MenuItem> button_;
};
