#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/input/KeyListener.h"
#include "engine/input/TouchListener.h"
#include "engine/scene/Action.h"

namespace engine {

class Scene;
class NodeBody;

// What a renderer draws for a node; composite nodes (menus, buttons) are Plain and draw only
// through their children.
enum class NodeKind {
    Plain,
    Scene,
    Layer,
    ColorLayer,
    Sprite,
    NineSliceSprite,
    Clipping,
    Grid,
    Label,
    CharMapLabel,
    ProgressBar,
    Particles,
};

// A node of the scene tree. Parents own their children (shared ownership, so that a screen
// may keep a handle); nodes are always made with std::make_shared (the create functions do).
//
// Geometry: position is where the anchor point sits in the parent, unless the anchor is only a
// pivot (layers and scenes), in which case position places the bottom-left corner and the
// anchor is just the centre of scaling and rotation. Rotation is in degrees, clockwise.
//
// Opacity cascades: a node is drawn with its own opacity times its parent's displayed opacity
// (so a menu that fades fades its items). Colour does not cascade: it tints only the node's own
// picture, and children keep their own colours.
//
// Flips mirror only the node's own picture, not its children or its bounding box.
class Node : public std::enable_shared_from_this<Node> {
  public:
    Node();
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    static std::shared_ptr<Node> create() { return std::make_shared<Node>(); }

    virtual NodeKind kind() const { return NodeKind::Plain; }

    // --- tree ---------------------------------------------------------------------------------
    // Children are drawn in ascending z; equal z keeps the order of adding.
    void addChild(std::shared_ptr<Node> child, int z = 0, int tag = kNoTag);
    // The first child with that tag, or nullptr.
    Node* childByTag(int tag) const;
    template <class T>
    T* childByTag(int tag) const {
        return dynamic_cast<T*>(childByTag(tag));
    }
    // Removing with clean-up stops the child's actions and scheduled calls (and those of its
    // descendants); without, they resume when it is added again.
    void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    Node* parent() const { return parent_; }
    const std::vector<std::shared_ptr<Node>>& children() const { return children_; }
    // The scene at the root of this node's tree, or nullptr.
    Scene* scene();

    static constexpr int kNoTag = -1;
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    int localZ() const { return z_; }
    // Moves the node among its siblings (after the others of the same z).
    void setLocalZ(int z);

    // --- geometry -----------------------------------------------------------------------------
    Vec2 position() const { return position_; }
    void setPosition(Vec2 p) { position_ = p; }
    Vec2 anchor() const { return anchor_; }
    // (0, 0) bottom left .. (1, 1) top right.
    void setAnchor(Vec2 a) { anchor_ = a; }
    bool anchorIsPivotOnly() const { return pivotOnly_; }
    void setAnchorIsPivotOnly(bool on) { pivotOnly_ = on; }
    // In points. Pictures and texts set their own; virtual so that labels can lay out lazily.
    virtual Size contentSize() const { return contentSize_; }
    virtual void setContentSize(Size s) { contentSize_ = s; }
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    void setScale(float s) { scaleX_ = scaleY_ = s; }
    void setScale(float sx, float sy) {
        scaleX_ = sx;
        scaleY_ = sy;
    }
    float rotation() const { return rotation_; }
    void setRotation(float degreesClockwise) { rotation_ = degreesClockwise; }

    // Node space to the parent's space.
    AffineTransform localTransform() const;
    // Node space to the space of the tree's root (the scene: design points).
    AffineTransform worldTransform() const;
    Vec2 toWorld(Vec2 local) const { return worldTransform().apply(local); }
    Vec2 toLocal(Vec2 world) const { return worldTransform().inverted().apply(world); }
    // The content rectangle in the parent's coordinates (axis-aligned around it when rotated).
    Rect boundingBox() const;
    // The axis-aligned box round a rectangle of this node's space, in world points.
    Rect worldBox(const Rect& local) const { return worldTransform().applyToRect(local); }
    // True when the world point lies on the node's content rectangle.
    bool hitTest(Vec2 world) const;

    // --- look ---------------------------------------------------------------------------------
    uint8_t opacity() const { return opacity_; }
    virtual void setOpacity(uint8_t o) { opacity_ = o; }
    Color3B color() const { return color_; }
    virtual void setColor(Color3B c) { color_ = c; }
    bool visible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    // Visible itself and every parent visible.
    bool visibleInTree() const;
    bool flipX() const { return flipX_; }
    bool flipY() const { return flipY_; }
    void setFlipX(bool f) { flipX_ = f; }
    void setFlipY(bool f) { flipY_ = f; }

    // --- lifecycle ----------------------------------------------------------------------------
    // True between entering and leaving a running scene.
    bool running() const { return running_; }
    // Hooks for screens: called when the node joins a running scene (before its children) and
    // when it leaves it (before its children). The destructor is the destruction hook.
    virtual void onEnter() {}
    virtual void onExit() {}

    // --- actions ------------------------------------------------------------------------------
    // Starts an action on this node (it captures its start values now and advances from the
    // next frame). Returns its id (empty when there is no action).
    ActionId runAction(ActionPtr action);
    // Stops the action of that id if it still runs on this node; an id whose action has ended
    // or been stopped names nothing, whatever ran since.
    void stopAction(ActionId id);
    void stopActionsByTag(int tag);
    void stopAllActions();
    // Actions started and not yet finished or stopped.
    std::size_t runningActionCount() const;
    // Whether one of those is not ambient animation (Action::ambient).
    bool runsBusyAction() const;

    // --- scheduling ---------------------------------------------------------------------------
    // update(dt) is called once a frame while the node is running.
    void scheduleUpdate() { updateScheduled_ = true; }
    void unscheduleUpdate() { updateScheduled_ = false; }
    bool updateScheduled() const { return updateScheduled_; }
    virtual void update(float /*dt seconds*/) {}
    // Calls `call` once, `delaySeconds` of frame time from now. Scheduling under a key already
    // in use replaces the earlier call.
    void scheduleOnce(const std::string& key, double delaySeconds, std::function<void()> call);
    // Calls `call` every `intervalSeconds` of frame time until unscheduled.
    void scheduleEvery(const std::string& key, double intervalSeconds, std::function<void()> call);
    void unschedule(const std::string& key);
    bool scheduled(const std::string& key) const;
    void unscheduleAll();

    // --- input --------------------------------------------------------------------------------
    // Touch listeners take their priority from the drawing order: the node drawn on top is
    // asked first. They hear touches only while the node is running and visible in the tree.
    // Returns a handle valid until removed or the node is destroyed.
    TouchListener* addTouchListener(TouchListener listener);
    void removeTouchListener(const TouchListener* listener);
    KeyListener* addKeyListener(KeyListener listener);
    void removeKeyListener(const KeyListener* listener);
    void removeAllListeners();
    const std::vector<std::shared_ptr<TouchListener>>& touchListeners() const {
        return touchListeners_;
    }
    const std::vector<std::shared_ptr<KeyListener>>& keyListeners() const { return keyListeners_; }

    // --- physics place ------------------------------------------------------------------------
    // A body that follows this node; attached when the node enters a scene, detached when it
    // leaves. Takes ownership.
    void setBody(std::unique_ptr<NodeBody> body);
    NodeBody* body() const { return body_.get(); }

    // --- used by the frame loop ---------------------------------------------------------------
    void enterTree();
    void exitTree();
    void stepActions(double dt);
    void stepTimers(double dt);
    // Stops actions and scheduled calls here and below.
    void cleanup();

  private:
    struct Timer {
        std::string key;
        double interval = 0;  // one-shots: the delay
        double elapsed = 0;
        bool repeats = false;
        bool cancelled = false;
        std::function<void()> call;
    };
    void schedule(const std::string& key, double seconds, bool repeats, std::function<void()> call);
    void insertChild(std::shared_ptr<Node> child);
    void compactActions();
    ActionId takeActionSlot();
    void compactTimers();

    Node* parent_ = nullptr;
    std::vector<std::shared_ptr<Node>> children_;
    int tag_ = kNoTag;
    int z_ = 0;

    Vec2 position_;
    Vec2 anchor_;
    Size contentSize_;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    bool pivotOnly_ = false;

    uint8_t opacity_ = 255;
    Color3B color_;
    bool visible_ = true;
    bool flipX_ = false, flipY_ = false;

    bool running_ = false;
    bool updateScheduled_ = false;

    // Actions and timers are heap objects so that one can run while the list grows; removal
    // during a step is deferred until the step is over.
    std::vector<ActionPtr> actions_;
    bool steppingActions_ = false;
    // The generation of each action slot (its current or next action's) and the slots free
    // for reuse.
    std::vector<uint32_t> actionGenerations_;
    std::vector<uint32_t> freeActionSlots_;
    std::vector<std::unique_ptr<Timer>> timers_;
    bool steppingTimers_ = false;

    std::vector<std::shared_ptr<TouchListener>> touchListeners_;
    std::vector<std::shared_ptr<KeyListener>> keyListeners_;
    std::unique_ptr<NodeBody> body_;
};

// Where the physics engine plugs a body into a node.
class NodeBody {
  public:
    virtual ~NodeBody() = default;
    virtual void attached(Node& node, Scene& scene) = 0;
    virtual void detached(Node& node) = 0;
};

}  // namespace engine
