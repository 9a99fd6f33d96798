/*
 * Offers a new touch to listeners one by one, remembers which of them claimed it, and sends the
 * rest of that touch to those alone. began() adds claims by touch id; moved(), ended() and
 * cancelled() share follow(), which removes the claims once the touch is over. Each handler runs
 * under a strong handle on its listener's owner. Key events leave no state behind and pass
 * straight through key().
 */
#include "engine/input/TouchRouter.h"

#include <algorithm>

namespace engine {

TouchRouter::TouchRouter() {
    claims_.reserve(16);
    routing_.reserve(16);
}

void TouchRouter::began(const Touch& touch,
                        std::span<const std::shared_ptr<TouchListener>> candidates) {
    for (const auto& listener : candidates) {
        // An earlier handler may have removed this listener's owner or switched it off.
        auto owner = listener->lockOwner();
        if (!owner || !listener->enabled || !listener->onBegan) {
            continue;
        }
        if (!listener->onBegan(touch)) {
            continue;
        }
        claims_.push_back({touch.id, listener});
        if (listener->swallowsTouches) {
            break;
        }
    }
}

void TouchRouter::moved(const Touch& touch) {
    follow(touch, Phase::Moved);
}
void TouchRouter::ended(const Touch& touch) {
    follow(touch, Phase::Ended);
}
void TouchRouter::cancelled(const Touch& touch) {
    follow(touch, Phase::Cancelled);
}

bool TouchRouter::claimed(int touchId) const {
    return std::any_of(claims_.begin(), claims_.end(),
                       [touchId](const Claim& c) { return c.touchId == touchId; });
}

void TouchRouter::follow(const Touch& touch, Phase phase) {
    // Copy first: a handler may start or end other touches, or drop listeners. The buffer is
    // borrowed so that a nested event (a handler injecting another) gets a fresh one.
    std::vector<std::shared_ptr<TouchListener>> batch;
    batch.swap(routing_);
    batch.clear();
    for (const auto& claim : claims_) {
        if (claim.touchId == touch.id) {
            if (auto listener = claim.listener.lock()) {
                batch.push_back(std::move(listener));
            }
        }
    }
    // Claims go before the handlers run, so claimed() is already false inside onEnded, and a touch
    // begun there under the same id keeps its new claim.
    if (phase != Phase::Moved) {
        std::erase_if(claims_, [&](const Claim& c) { return c.touchId == touch.id; });
    }
    for (const auto& listener : batch) {
        // An earlier handler of this batch may have detached the listener; the batch keeps the
        // listener alive, not its owner.
        auto owner = listener->lockOwner();
        if (!owner) {
            continue;
        }
        const auto& handler = phase == Phase::Moved   ? listener->onMoved
                              : phase == Phase::Ended ? listener->onEnded
                                                      : listener->onCancelled;
        if (handler) {
            handler(touch);
        }
    }
    batch.clear();
    // A nested follow() may have left its own buffer in routing_; the larger of the two is kept.
    if (batch.capacity() > routing_.capacity()) {
        routing_.swap(batch);
    }
}

void TouchRouter::key(std::span<const std::shared_ptr<KeyListener>> listeners, int keyCode,
                      bool pressed) {
    for (const auto& listener : listeners) {
        auto owner = listener->lockOwner();
        if (!owner || !listener->enabled) {
            continue;
        }
        const auto& handler = pressed ? listener->onPressed : listener->onReleased;
        if (handler) {
            handler(keyCode);
        }
    }
}

}  // namespace engine
