#pragma once

#include <memory>
#include <span>
#include <vector>

#include "engine/input/KeyListener.h"
#include "engine/input/TouchListener.h"

namespace engine {

// Routes touches to listeners: a new touch goes to the candidates in priority order until a
// swallowing listener claims it; later events of the touch go to the listeners that claimed
// it. Knows nothing of nodes: the caller supplies the candidates, topmost first.
class TouchRouter {
  public:
    TouchRouter();

    void began(const Touch& touch, std::span<const std::shared_ptr<TouchListener>> candidates);
    void moved(const Touch& touch);
    void ended(const Touch& touch);
    void cancelled(const Touch& touch);
    // Forgets every claim without telling anyone (the scene they belonged to is gone).
    void clear() { claims_.clear(); }

    bool claimed(int touchId) const;
    // Claims alive, for tests and diagnostics.
    std::size_t claimCount() const { return claims_.size(); }

    // Key events to every attached, enabled listener, in the given order.
    static void key(std::span<const std::shared_ptr<KeyListener>> listeners, int keyCode,
                    bool pressed);

  private:
    enum class Phase { Moved, Ended, Cancelled };
    void follow(const Touch& touch, Phase phase);

    struct Claim {
        int touchId;
        std::weak_ptr<TouchListener> listener;
    };
    std::vector<Claim> claims_;
    std::vector<std::shared_ptr<TouchListener>> routing_;  // reused between events
};

}  // namespace engine
