#pragma once

#include <memory>

namespace engine {

// What every listener shares: the node that owns it attaches it while the node is on a running
// scene. The owner is held weakly and locked for the length of a handler, so a handler never
// runs against a destroyed owner and its owner cannot vanish while the handler runs.
class InputListener {
  public:
    virtual ~InputListener() = default;

    // Set by the owner when it enters a running scene.
    void attach(std::weak_ptr<const void> owner) { owner_ = std::move(owner); }
    // Set by the owner when it leaves the running scene or is destroyed.
    void detach() { owner_.reset(); }
    // A strong handle on the owner while it is attached, else nullptr.
    std::shared_ptr<const void> lockOwner() const { return owner_.lock(); }
    bool attached() const { return !owner_.expired(); }

    // Off: the listener is skipped for new events (a touch it already claimed still ends).
    bool enabled = true;

  private:
    std::weak_ptr<const void> owner_;
};

}  // namespace engine
