/*
 * Keeps a tree of nodes and carries its drawing order, transforms, lifecycle, actions, timers and
 * listeners. addChild and removeChild pass a running state down the tree through enterTree and
 * exitTree, which also attach and detach listeners and bodies. Actions and timers follow one
 * pattern: stopping only marks an entry, and a compact step erases marked entries once no step is
 * walking the list. That lets callbacks start, stop and reschedule work on the node being stepped.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "engine/base/Log.h"
#include "engine/scene/Scene.h"

namespace engine {

Node::Node() = default;

// Listeners and children are shared, so outside handles may outlive this node. Detaching the
// listeners and clearing the children's raw parent_ keeps them from pointing at a dead node. No
// exit hooks run here.
Node::~Node() {
    for (auto& listener : touchListeners_) {
        listener->detach();
    }
    for (auto& listener : keyListeners_) {
        listener->detach();
    }
    for (auto& child : children_) {
        child->parent_ = nullptr;
    }
}

// --- tree ------------------------------------------------------------------------------------

void Node::addChild(std::shared_ptr<Node> child, int z, int tag) {
    if (!child) {
        logWarning("addChild: no node to add (a creator returned none?)");
        return;
    }
    // Debug builds stop here on a child that already has a parent; with asserts compiled out, the
    // check below leaves the tree unchanged.
    assert(child->parent_ == nullptr && "addChild: remove the node from its parent first");
    assert(child.get() != this && "addChild: a node cannot be its own child");
    if (child->parent_ != nullptr) {
        return;
    }
    // z_ must be set before insertChild, which sorts by it, and parent_ before enterTree, which
    // climbs through it to find the scene.
    child->z_ = z;
    child->tag_ = tag;
    child->parent_ = this;
    // insertChild takes over the shared pointer, so a raw one is kept for the enterTree call.
    Node* added = child.get();
    insertChild(std::move(child));
    if (running_) {
        added->enterTree();
    }
}

// Relies on children_ already being sorted by z. With siblings at z 0, 1, 1, 3, a new child of z 1
// lands just before the 3.
void Node::insertChild(std::shared_ptr<Node> child) {
    // After every sibling of the same z: equal z keeps the order of adding.
    auto at = std::upper_bound(children_.begin(), children_.end(), child->z_,
                               [](int z, const std::shared_ptr<Node>& n) { return z < n->z_; });
    children_.insert(at, std::move(child));
}

// Searches direct children only, in drawing order, so of several with the same tag the one drawn
// first wins.
Node* Node::childByTag(int tag) const {
    for (const auto& child : children_) {
        if (child->tag_ == tag) {
            return child.get();
        }
    }
    return nullptr;
}

// Matches by address alone, so nullptr or a node that is not a direct child changes nothing. The
// exit hooks run before the clean-up, and parent_ is cleared last, so the hooks can still reach
// the parent.
void Node::removeChild(Node* child, bool cleanupChild) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [child](const std::shared_ptr<Node>& n) { return n.get() == child; });
    if (it == children_.end()) {
        return;
    }
    // Keep the child alive until it has left completely: its exit hook may drop other handles.
    std::shared_ptr<Node> keep = *it;
    if (keep->running_) {
        keep->exitTree();
    }
    if (cleanupChild) {
        keep->cleanup();
    }
    // The exit hook may have changed our children: look again.
    it = std::find(children_.begin(), children_.end(), keep);
    if (it != children_.end()) {
        children_.erase(it);
    }
    keep->parent_ = nullptr;
}

void Node::removeChildByTag(int tag, bool cleanupChild) {
    if (Node* child = childByTag(tag)) {
        removeChild(child, cleanupChild);
    }
}

// Reads back() afresh each round because exit hooks may change the list. Children leave from the
// topmost down.
void Node::removeAllChildren(bool cleanupChildren) {
    while (!children_.empty()) {
        removeChild(children_.back().get(), cleanupChildren);
    }
}

void Node::removeFromParent(bool cleanupSelf) {
    if (parent_ != nullptr) {
        // This may drop the last handle to the node, so nothing may touch its members afterwards.
        parent_->removeChild(this, cleanupSelf);
    }
}

Scene* Node::scene() {
    Node* n = this;
    while (n->parent_ != nullptr) {
        n = n->parent_;
    }
    // Gives nullptr when the root is not a Scene, as in a tree still being built.
    return dynamic_cast<Scene*>(n);
}

void Node::setLocalZ(int z) {
    if (parent_ == nullptr) {
        z_ = z;
        return;
    }
    auto& siblings = parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [this](const std::shared_ptr<Node>& n) { return n.get() == this; });
    // Holding the node here keeps it alive while it is out of the list. It is taken out before z_
    // changes, so the list stays sorted for insertChild. Setting the same z again still moves it
    // behind its equals.
    std::shared_ptr<Node> self = std::move(*it);
    siblings.erase(it);
    z_ = z;
    parent_->insertChild(std::move(self));
}

// --- geometry --------------------------------------------------------------------------------

AffineTransform Node::localTransform() const {
    Size size = contentSize();
    Vec2 pivot{anchor_.x * size.width, anchor_.y * size.height};
    // With a pivot-only anchor, position_ names the bottom-left corner, so the pivot lies that
    // much further in. Otherwise position_ is where the pivot itself goes.
    Vec2 at = pivotOnly_ ? position_ + pivot : position_;
    float radians = rotation_ * std::numbers::pi_v<float> / 180.0f;
    float cs = std::cos(radians);
    float sn = std::sin(radians);
    // translate(at) * rotate(clockwise) * scale * translate(-pivot)
    AffineTransform t;
    t.a = cs * scaleX_;
    t.b = -sn * scaleX_;
    t.c = sn * scaleY_;
    t.d = cs * scaleY_;
    // The translation is chosen so that the pivot lands on `at`. For a 10x20 node anchored at its
    // centre, turned 90 degrees at (100, 100), the pivot is (5, 10), a and d are about 0, b is -1
    // and c is 1. That gives tx = 90 and ty = 105, and (5, 10) maps back to (100, 100).
    t.tx = at.x - (t.a * pivot.x + t.c * pivot.y);
    t.ty = at.y - (t.b * pivot.x + t.d * pivot.y);
    return t;
}

AffineTransform Node::worldTransform() const {
    AffineTransform t = localTransform();
    for (const Node* p = parent_; p != nullptr; p = p->parent_) {
        // The child's transform applies first and the parent's after it, so the order of the
        // product matters.
        t = p->localTransform().after(t);
    }
    return t;
}

Rect Node::boundingBox() const {
    Size size = contentSize();
    return localTransform().applyToRect({0, 0, size.width, size.height});
}

// Takes the point back into node space instead of testing the bounding box, so a turned node is
// hit only on its real rectangle.
bool Node::hitTest(Vec2 world) const {
    Size size = contentSize();
    return Rect(0, 0, size.width, size.height).contains(toLocal(world));
}

// --- look ------------------------------------------------------------------------------------

bool Node::visibleInTree() const {
    for (const Node* n = this; n != nullptr; n = n->parent_) {
        if (!n->visible_) {
            return false;
        }
    }
    return true;
}

// --- lifecycle -------------------------------------------------------------------------------

void Node::enterTree() {
    // A child added by its parent's onEnter has already entered through addChild; this check keeps
    // the walk over the children from entering it twice.
    if (running_) {
        return;
    }
    running_ = true;
    // The weak handle is empty unless a shared_ptr owns the node, one reason nodes are made with
    // std::make_shared.
    std::weak_ptr<const void> self = weak_from_this();
    for (auto& listener : touchListeners_) {
        listener->attach(self);
    }
    for (auto& listener : keyListeners_) {
        listener->attach(self);
    }
    if (body_) {
        if (Scene* s = scene()) {
            body_->attached(*this, *s);
        }
    }
    onEnter();
    // A hook may add or remove children; walk a copy.
    auto kids = children_;
    for (auto& child : kids) {
        // onEnter or an earlier child's hook may have removed this child, or taken this node
        // itself out of the scene.
        if (child->parent_ == this && running_) {
            child->enterTree();
        }
    }
}

void Node::exitTree() {
    if (!running_) {
        return;
    }
    // The hook and the children's exits run while running_ is still true and this node's listeners
    // and body are still in place.
    onExit();
    auto kids = children_;
    for (auto& child : kids) {
        if (child->parent_ == this) {
            child->exitTree();
        }
    }
    running_ = false;
    for (auto& listener : touchListeners_) {
        listener->detach();
    }
    for (auto& listener : keyListeners_) {
        listener->detach();
    }
    if (body_) {
        body_->detached(*this);
    }
}

// Goes down the whole subtree, whether or not the nodes are running.
void Node::cleanup() {
    stopAllActions();
    unscheduleAll();
    updateScheduled_ = false;
    for (auto& child : children_) {
        child->cleanup();
    }
}

// --- actions ---------------------------------------------------------------------------------

ActionId Node::takeActionSlot() {
    if (!freeActionSlots_.empty()) {
        const uint32_t index = freeActionSlots_.back();
        freeActionSlots_.pop_back();
        return {index, actionGenerations_[index]};
    }
    actionGenerations_.push_back(1);
    return {static_cast<uint32_t>(actionGenerations_.size() - 1), 1};
}

ActionId Node::runAction(ActionPtr action) {
    if (!action) {
        logWarning("runAction: no action");
        return {};
    }
    const ActionId id = takeActionSlot();
    action->setId(id);
    Action* raw = action.get();
    // Stored before it starts, so that start may itself run further actions on this node. The raw
    // pointer stays good if the vector then grows, since the action lives on the heap.
    actions_.push_back(std::move(action));
    raw->start(*this);
    return id;
}

void Node::stopAction(ActionId id) {
    if (!id) {
        return;
    }
    for (auto& a : actions_) {
        if (a->id() == id) {
            a->markStopped();
        }
    }
    compactActions();
}

void Node::stopActionsByTag(int tag) {
    for (auto& a : actions_) {
        if (a->tag == tag) {
            a->markStopped();
        }
    }
    compactActions();
}

void Node::stopAllActions() {
    for (auto& a : actions_) {
        a->markStopped();
    }
    compactActions();
}

// Stopped actions can linger in the list until the step ends, so they are filtered out here.
std::size_t Node::runningActionCount() const {
    return static_cast<std::size_t>(std::count_if(
        actions_.begin(), actions_.end(), [](const ActionPtr& a) { return !a->stopped(); }));
}

bool Node::runsBusyAction() const {
    return std::any_of(actions_.begin(), actions_.end(),
                       [](const ActionPtr& a) { return !a->stopped() && !a->ambient; });
}

void Node::compactActions() {
    if (steppingActions_) {
        return;  // the step in progress removes them when it is over
    }
    // The predicate has side effects: it frees the slot of each action it removes. This works
    // because erase_if calls it once per element.
    std::erase_if(actions_, [this](const ActionPtr& a) {
        if (!a->stopped()) {
            return false;
        }
        // The slot moves on a generation (never back to 0, the empty id's) and is free again.
        const uint32_t index = a->id().index;
        uint32_t& generation = actionGenerations_[index];
        generation = generation == UINT32_MAX ? 1 : generation + 1;
        freeActionSlots_.push_back(index);
        return true;
    });
}

void Node::stepActions(double dt) {
    if (actions_.empty()) {
        return;
    }
    steppingActions_ = true;
    // Actions started during this step begin on the next frame.
    const std::size_t count = actions_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Fetched by index each round, since advance may start an action and reallocate the
        // vector.
        Action* action = actions_[i].get();
        if (action->stopped()) {
            continue;
        }
        action->advance(dt);
        if (action->done()) {
            action->markStopped();
        }
    }
    steppingActions_ = false;
    compactActions();
}

// --- scheduling ------------------------------------------------------------------------------

void Node::schedule(const std::string& key, double seconds, bool repeats,
                    std::function<void()> call) {
    for (auto& t : timers_) {
        if (t->key == key) {
            t->cancelled = true;
        }
    }
    auto timer = std::make_unique<Timer>();
    timer->key = key;
    // A negative time becomes 0, which fires on the next step, and on each one after that if it
    // repeats.
    timer->interval = std::max(0.0, seconds);
    timer->repeats = repeats;
    timer->call = std::move(call);
    compactTimers();
    timers_.push_back(std::move(timer));
}

void Node::scheduleOnce(const std::string& key, double delaySeconds, std::function<void()> call) {
    schedule(key, delaySeconds, false, std::move(call));
}

void Node::scheduleEvery(const std::string& key, double intervalSeconds,
                         std::function<void()> call) {
    schedule(key, intervalSeconds, true, std::move(call));
}

void Node::unschedule(const std::string& key) {
    for (auto& t : timers_) {
        if (t->key == key) {
            t->cancelled = true;
        }
    }
    compactTimers();
}

bool Node::scheduled(const std::string& key) const {
    return std::any_of(timers_.begin(), timers_.end(), [&](const std::unique_ptr<Timer>& t) {
        // A cancelled timer may still be in the list during a step, so the key alone is not
        // enough.
        return t->key == key && !t->cancelled;
    });
}

void Node::unscheduleAll() {
    for (auto& t : timers_) {
        t->cancelled = true;
    }
    compactTimers();
}

void Node::compactTimers() {
    if (steppingTimers_) {
        return;
    }
    std::erase_if(timers_, [](const std::unique_ptr<Timer>& t) { return t->cancelled; });
}

void Node::stepTimers(double dt) {
    if (timers_.empty()) {
        return;
    }
    steppingTimers_ = true;
    const std::size_t count = timers_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Timer* t = timers_[i].get();
        if (t->cancelled) {
            continue;
        }
        t->elapsed += dt;
        // The small tolerance lets a timer fire when rounding leaves the sum just short of its
        // interval.
        if (t->elapsed + kTimeEpsilon < t->interval) {
            continue;
        }
        if (t->repeats) {
            // A long frame fires once; the remainder counts towards the next call.
            t->elapsed = std::max(0.0, t->elapsed - t->interval);
            if (t->interval <= 0) {
                // Subtracting a zero interval would leave the frame's time to pile up.
                t->elapsed = 0;
            }
            t->call();
        } else {
            // Cancelled before the call, so that inside it scheduled() is already false and the
            // same key can be scheduled anew.
            t->cancelled = true;
            t->call();
        }
        if (!running_) {
            break;  // the call took this node off the screen; the rest waits for its return
        }
    }
    steppingTimers_ = false;
    compactTimers();
}

// --- input -----------------------------------------------------------------------------------

TouchListener* Node::addTouchListener(TouchListener listener) {
    auto shared = std::make_shared<TouchListener>(std::move(listener));
    if (running_) {
        shared->attach(weak_from_this());
    }
    touchListeners_.push_back(shared);
    return shared.get();
}

void Node::removeTouchListener(const TouchListener* listener) {
    std::erase_if(touchListeners_, [&](const std::shared_ptr<TouchListener>& l) {
        if (l.get() == listener) {
            // Detached before the list lets go of it, as another handle may keep the listener
            // alive.
            l->detach();
            return true;
        }
        return false;
    });
}

KeyListener* Node::addKeyListener(KeyListener listener) {
    auto shared = std::make_shared<KeyListener>(std::move(listener));
    if (running_) {
        shared->attach(weak_from_this());
    }
    keyListeners_.push_back(shared);
    return shared.get();
}

void Node::removeKeyListener(const KeyListener* listener) {
    std::erase_if(keyListeners_, [&](const std::shared_ptr<KeyListener>& l) {
        if (l.get() == listener) {
            l->detach();
            return true;
        }
        return false;
    });
}

void Node::removeAllListeners() {
    for (auto& l : touchListeners_) {
        l->detach();
    }
    for (auto& l : keyListeners_) {
        l->detach();
    }
    touchListeners_.clear();
    keyListeners_.clear();
}

// The old body is detached while it still exists, and only if the node is running. A new body on a
// node outside a scene waits for enterTree; nullptr just removes the old one.
void Node::setBody(std::unique_ptr<NodeBody> body) {
    if (body_ && running_) {
        body_->detached(*this);
    }
    body_ = std::move(body);
    if (body_ && running_) {
        if (Scene* s = scene()) {
            body_->attached(*this, *s);
        }
    }
}

}  // namespace engine
