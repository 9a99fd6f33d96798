#pragma once

#include <functional>
#include <memory>

#include "engine/base/Geometry.h"
#include "engine/input/TouchListener.h"
#include "engine/scene/Action.h"
#include "engine/scene/Sprite.h"

namespace engine {
class ParticleSystem;
}

// A temptation: a tappable picture that breathes and drifts over the main scene until it is
// tapped away (one point of experience) or renewed. Lives in a slot of the main scene
// (tags 4 to 13) and calls the scene back after a tap.
class Mob : public engine::Sprite {
  public:
    // Run after a tap has counted, while the parent is still kept alive.
    using TapCallback = std::function<void()>;

    // A temptation of kind `type` (0..3) for the current area, or nullptr when its picture is
    // missing.
    static std::shared_ptr<Mob> create(int type);
    Mob();
    ~Mob() override;

    int getType() const { return type_; }
    bool touchable() const { return touchable_; }
    // What the scene does after a tap (it may be empty).
    void setOnTapped(TapCallback callback) { onTapped_ = std::move(callback); }

    // Starts the endless drift: a wait of 0..9 s, then 9 s to a new point, and again.
    void move();
    void scale();
    // A point keeping the picture inside the visible width, between y 200 and 400 below the
    // top of the visible area.
    engine::Vec2 getRandomPoint() const;
    void addEvents();
    // The tap burst at a point of the parent.
    void showParticle(engine::Vec2 point);
    // After a tap: shrinks away.
    void remove();
    // Ordered by the scene: fades away.
    void removeFadeOut();

    void onExit() override;

  private:
    void tapped(const engine::Touch& touch);
    void leaveSavedList();
    // Makes what a tap sets going, so that the tap itself allocates nothing.
    void prepareLeaving();

    engine::TouchListener* listener_ = nullptr;  // owned by the node
    TapCallback onTapped_;
    int type_ = 0;
    bool touchable_ = true;
    // Made with the temptation: its burst, whose end (3 s, then a second's fade) is already
    // under way from the moment it is shown, and the actions of its two ways out.
    std::shared_ptr<engine::ParticleSystem> burst_;
    engine::ActionPtr shrinkAway_;
    engine::ActionPtr fadeAway_;
};
