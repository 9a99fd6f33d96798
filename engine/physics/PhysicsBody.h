#pragma once

#include <limits>
#include <memory>

#include "engine/base/Geometry.h"

class b2Body;

namespace engine {

class PhysicsWorld;

// How a body's surface behaves. Density only matters for bodies without an explicit mass.
struct PhysicsMaterial {
    float density = 1.0f;      // kg per square metre (32 design points to the metre)
    float restitution = 0.3f;  // 0 no bounce .. 1 perfectly elastic
    float friction = 0.5f;
};

// The node side of a body (implemented by the scene tree). The world reads the owner before
// each step and places it after, so that whoever moves a node (an action, the game's own
// code) carries its body along, and whatever the simulation does shows on the node.
class BodyOwner {
  public:
    virtual ~BodyOwner() = default;
    // Where the owner is now: design points, degrees clockwise.
    virtual Vec2 ownerPosition() const = 0;
    virtual float ownerRotation() const = 0;
    // Where the body ended up after a step.
    virtual void placeOwner(Vec2 position, float rotationDegrees) = 0;
};

// A rigid body with one circle or box shape. It keeps its state while outside a world and can
// move from one world to another. Owned by whoever made it (normally its node); a body that
// is destroyed leaves its world.
class PhysicsBody {
  public:
    enum class Shape { Circle, Box };

    // A dynamic circle of the radius (design points), centred `offset` from the body's
    // position.
    static std::unique_ptr<PhysicsBody> createCircle(float radius,
                                                     const PhysicsMaterial& material = {},
                                                     Vec2 offset = {});
    // A dynamic box of the size (design points), centred `offset` from the body's position.
    static std::unique_ptr<PhysicsBody> createBox(Size size, const PhysicsMaterial& material = {},
                                                  Vec2 offset = {});
    ~PhysicsBody();
    PhysicsBody(const PhysicsBody&) = delete;
    PhysicsBody& operator=(const PhysicsBody&) = delete;

    Shape shape() const { return shape_; }
    // Circle radius, or half the box's diagonal: how far the shape reaches from its centre.
    float boundingRadius() const;

    // Dynamic bodies move under forces and contacts; static ones only where they are put.
    void setDynamic(bool dynamic);
    bool isDynamic() const { return dynamic_; }
    // Mass in kg, replacing the one the density gives. Positive.
    void setMass(float mass);
    float mass() const;
    // Largest spin in radians a second, either way; infinite by default.
    void setAngularVelocityLimit(float radiansPerSecond);
    float angularVelocityLimit() const { return angularLimit_; }

    // Design points, y up.
    Vec2 position() const;
    // Jumps there (velocity kept).
    void setPosition(Vec2 position);
    // Degrees clockwise, as nodes have it.
    float rotation() const;
    void setRotation(float degrees);
    // Design points a second.
    Vec2 velocity() const;
    void setVelocity(Vec2 velocity);
    // Radians a second, counter-clockwise positive.
    float angularVelocity() const;
    void setAngularVelocity(float radiansPerSecond);

    // The owner read and placed around each step, or nullptr. Not owned: the owner must
    // outlive the body or clear itself here first (a node owns its body, so it does).
    void setOwner(BodyOwner* owner) { owner_ = owner; }
    BodyOwner* owner() const { return owner_; }
    // The world it is in, or nullptr.
    PhysicsWorld* world() const { return world_; }

  private:
    friend class PhysicsWorld;
    PhysicsBody(Shape shape, Size size, const PhysicsMaterial& material, Vec2 offset);
    void clampSpin();

    Shape shape_;
    Size size_;  // circles: width = height = diameter
    PhysicsMaterial material_;
    Vec2 offset_;
    bool dynamic_ = true;
    float mass_ = 0;  // 0: from density
    float angularLimit_ = std::numeric_limits<float>::infinity();

    // State kept outside a world; inside one, b2Body holds it.
    Vec2 position_;
    float rotation_ = 0;
    Vec2 velocity_;
    float angularVelocity_ = 0;

    BodyOwner* owner_ = nullptr;
    PhysicsWorld* world_ = nullptr;
    b2Body* body_ = nullptr;
    // What the owner was last told (or where it was last read); a differing owner position
    // means the owner moved.
    Vec2 reportedPosition_;
    float reportedRotation_ = 0;
    bool reported_ = false;
    // Where the frame's step started, for the bounds rule.
    Vec2 stepStart_;
};

}  // namespace engine
