#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/physics/PhysicsBody.h"

class b2World;

namespace engine {

// A Box2D world in design points. Each frame step() first lets owners that moved carry
// their bodies, simulates in fixed sub-steps, and then places the owners where their bodies
// ended up. Drawing thread only.
class PhysicsWorld {
  public:
    // Simulated seconds per sub-step; a frame runs as many as its time (times the speed)
    // holds, the remainder carried to the next frame, so equal frames give equal results.
    static constexpr float kSubStepSeconds = 1.0f / 60;
    // A stalled frame simulates at most this many sub-steps (the rest is dropped).
    static constexpr int kMaxSubStepsPerFrame = 32;
    static constexpr float kPointsPerMetre = 32;

    PhysicsWorld();
    // Bodies still inside leave it, keeping their last state.
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Design points a second squared; none by default.
    void setGravity(Vec2 gravity);
    Vec2 gravity() const { return gravity_; }
    // Simulated seconds per frame second: 6 runs six times as fast. Not negative.
    void setSpeed(float speed);
    float speed() const { return speed_; }

    // Puts a body in (leaving any other world first). Not owned.
    void addBody(PhysicsBody& body);
    void removeBody(PhysicsBody& body);
    size_t bodyCount() const { return bodies_.size(); }

    // Fixed obstacles, owned by the world: a solid box and a two-sided line segment.
    void addStaticBox(const Rect& rect);
    void addStaticEdge(Vec2 from, Vec2 to);

    // Dynamic bodies are kept with their centres inside the rectangle: a push never carries
    // one out, and one pushed against the edge stops there. A body whose owner put it outside
    // (walking in from off-screen) is left where the owner put it, only pushes outward are
    // undone. nullopt lifts the rule.
    void setBounds(std::optional<Rect> bounds) { bounds_ = bounds; }
    std::optional<Rect> bounds() const { return bounds_; }

    // Advances by one frame of `seconds` (frame time; the speed applies).
    void step(float seconds);

  private:
    void subStep();
    void keepInBounds(PhysicsBody& body);

    std::unique_ptr<b2World> world_;
    Vec2 gravity_;
    float speed_ = 1;
    float carried_ = 0;  // simulated seconds not yet stepped
    std::optional<Rect> bounds_;
    std::vector<PhysicsBody*> bodies_;    // not owned; bodies leave on destruction
    std::vector<PhysicsBody*> stepping_;  // the bodies being placed by step()
};

}  // namespace engine
