#pragma once

#include <functional>

#include "engine/input/InputListener.h"

namespace engine {

// Key codes as the host reports them.
namespace KeyCode {
inline constexpr int kBack = 6;  // the platform's back key
}

// Receives every key event while its owner is on the running scene; keys are not swallowed.
class KeyListener : public InputListener {
  public:
    std::function<void(int keyCode)> onPressed;
    std::function<void(int keyCode)> onReleased;
};

}  // namespace engine
