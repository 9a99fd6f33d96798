#pragma once

#include <cstdint>
#include <limits>
#include <memory>

namespace engine {

class Node;

// Names an action a node runs: the slot it holds in that node's table of actions and the
// slot's generation when it started. A slot that is freed and used again has moved on a
// generation, so an id kept past its action's end never reaches the action started after it,
// even when that one lives at the same address. The default id names nothing.
struct ActionId {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0 only in the empty id

    explicit operator bool() const { return generation != 0; }
    friend bool operator==(ActionId, ActionId) = default;
};

// Frame times are sums of floating-point steps; anything this close to an end counts as there,
// so that a 1.0 s action finishes on the 60th frame of 1/60 s and not on the 61st.
inline constexpr double kTimeEpsilon = 1e-6;
inline constexpr double kForever = std::numeric_limits<double>::infinity();

// Something that changes a node over frame time. An action is owned by the node that runs it
// (or by the composite action holding it), so its target outlives it.
class Action {
  public:
    virtual ~Action() = default;

    // Seconds from start to finish: 0 for instant actions, kForever for endless ones.
    virtual double duration() const = 0;
    // (Re)starts on a target; captures start values.
    virtual void start(Node& target) {
        target_ = &target;
        done_ = false;
    }
    // Advances by dt seconds and returns the part of dt left over after finishing (0 while
    // still running), so that the next action of a chain can use it on the same frame.
    virtual double advance(double dt) = 0;

    bool done() const { return done_; }
    // Stopped by its node, or held by a composite that was stopped.
    bool halted() const { return stopped_ || (owner_ != nullptr && owner_->halted()); }

    // Tags group actions for Node::stopActionsByTag.
    int tag = -1;
    // Ambient animation (breathing, idle drifting): may be stepped on the frame loop's coarser
    // beat once the screen has been quiet a while (SceneRunner::setAmbientBeat). Set on the
    // action a node runs; what it holds follows it.
    bool ambient = false;

    // Used by nodes and composites.
    void markStopped() { stopped_ = true; }
    bool stopped() const { return stopped_; }
    void setOwner(const Action* owner) { owner_ = owner; }
    // The id its node gave it (empty inside a composite).
    ActionId id() const { return id_; }
    void setId(ActionId id) { id_ = id; }

  protected:
    void finish() { done_ = true; }
    Node* target() const { return target_; }

  private:
    Node* target_ = nullptr;         // the node that owns this action (directly or not)
    const Action* owner_ = nullptr;  // the composite holding this action, if any
    ActionId id_;
    bool done_ = false;
    bool stopped_ = false;
};

using ActionPtr = std::unique_ptr<Action>;

// The same action, marked as ambient animation.
inline ActionPtr ambient(ActionPtr action) {
    if (action) {
        action->ambient = true;
    }
    return action;
}

}  // namespace engine
