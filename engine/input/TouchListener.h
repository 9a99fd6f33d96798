#pragma once

#include <functional>

#include "engine/input/InputListener.h"
#include "engine/input/Touch.h"

namespace engine {

// A one-touch-at-a-time listener. A touch is offered on "began"; the handler returns true to
// claim it, and only a claimed touch is reported as moved, ended or cancelled. A swallowing
// listener that claims a touch keeps it from every listener below it.
class TouchListener : public InputListener {
  public:
    std::function<bool(const Touch&)> onBegan;  // empty: never claims
    std::function<void(const Touch&)> onMoved;
    std::function<void(const Touch&)> onEnded;
    std::function<void(const Touch&)> onCancelled;
    bool swallowsTouches = false;
};

}  // namespace engine
