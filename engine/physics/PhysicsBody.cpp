/*
 * Keeps a rigid body's state in design points and clockwise degrees, and converts to Box2D's
 * metres and counter-clockwise radians at each call. Outside a world the members hold the state;
 * once PhysicsWorld has set body_, the getters read the b2Body instead. Position, rotation and
 * velocity setters write both, so inside a world the members may lag behind the simulation until
 * removeBody copies the live state back.
 */
#include "engine/physics/PhysicsBody.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/physics/PhysicsWorld.h"

namespace engine {
namespace {

constexpr float kPpm = PhysicsWorld::kPointsPerMetre;
constexpr float kDegreesPerRadian = 57.29577951308232f;

}  // namespace

PhysicsBody::PhysicsBody(Shape shape, Size size, const PhysicsMaterial& material, Vec2 offset)
    : shape_(shape), size_(size), material_(material), offset_(offset) {}

std::unique_ptr<PhysicsBody> PhysicsBody::createCircle(float radius,
                                                       const PhysicsMaterial& material,
                                                       Vec2 offset) {
    assert(radius > 0 && "a circle body needs a positive radius");
    return std::unique_ptr<PhysicsBody>(
        new PhysicsBody(Shape::Circle, Size(radius * 2, radius * 2), material, offset));
}

std::unique_ptr<PhysicsBody> PhysicsBody::createBox(Size size, const PhysicsMaterial& material,
                                                    Vec2 offset) {
    assert(size.width > 0 && size.height > 0 && "a box body needs a positive size");
    return std::unique_ptr<PhysicsBody>(new PhysicsBody(Shape::Box, size, material, offset));
}

PhysicsBody::~PhysicsBody() {
    // The world holds a plain pointer to this body and has to drop it before the memory goes.
    if (world_) {
        world_->removeBody(*this);
    }
}

float PhysicsBody::boundingRadius() const {
    if (shape_ == Shape::Circle) {
        return size_.width / 2;
    }
    return std::sqrt(size_.width * size_.width + size_.height * size_.height) / 2;
}

void PhysicsBody::setDynamic(bool dynamic) {
    dynamic_ = dynamic;
    if (body_) {
        body_->SetType(dynamic ? b2_dynamicBody : b2_staticBody);
    }
}

void PhysicsBody::setMass(float mass) {
    assert(mass > 0 && "a body's mass must be positive");
    mass_ = mass;
    if (body_ && dynamic_) {
        // Scales the inertia with the mass, so heavy bodies are also harder to spin.
        body_->ResetMassData();
        b2MassData data;
        body_->GetMassData(&data);
        // The reset has brought back the mass and inertia that the density gives. The inertia then
        // grows by the same factor as the mass: going from 2 kg to 6 kg triples it.
        if (data.mass > 0) {
            data.I *= mass / data.mass;
        }
        data.mass = mass;
        body_->SetMassData(&data);
    }
}

float PhysicsBody::mass() const {
    if (body_) {
        return body_->GetMass();
    }
    if (mass_ > 0) {
        return mass_;
    }
    // Without a b2Body to ask, the area is worked out in square metres: a 64 x 32 point box at
    // density 1 covers 2 x 1 metres and has a mass of 2 kg.
    float area = shape_ == Shape::Circle
                     ? 3.14159265f * (size_.width / 2 / kPpm) * (size_.width / 2 / kPpm)
                     : (size_.width / kPpm) * (size_.height / kPpm);
    return dynamic_ ? material_.density * area : 0;
}

void PhysicsBody::setAngularVelocityLimit(float radiansPerSecond) {
    angularLimit_ = std::fabs(radiansPerSecond);
    clampSpin();
}

// Cuts the spin to the limit but keeps its direction: with a limit of 2, -5 becomes -2. The
// default infinite limit changes nothing.
void PhysicsBody::clampSpin() {
    float spin = angularVelocity();
    if (std::fabs(spin) > angularLimit_) {
        setAngularVelocity(std::copysign(angularLimit_, spin));
    }
}

Vec2 PhysicsBody::position() const {
    if (body_) {
        b2Vec2 p = body_->GetPosition();
        return {p.x * kPpm, p.y * kPpm};
    }
    return position_;
}

void PhysicsBody::setPosition(Vec2 position) {
    position_ = position;
    if (body_) {
        // SetTransform replaces position and angle together, so the current angle is passed back
        // in.
        body_->SetTransform(b2Vec2(position.x / kPpm, position.y / kPpm), body_->GetAngle());
    }
}

float PhysicsBody::rotation() const {
    if (body_) {
        // The sign flips because Box2D turns counter-clockwise: 90 degrees here is about -1.57
        // radians there.
        return -body_->GetAngle() * kDegreesPerRadian;
    }
    return rotation_;
}

void PhysicsBody::setRotation(float degrees) {
    rotation_ = degrees;
    if (body_) {
        body_->SetTransform(body_->GetPosition(), -degrees / kDegreesPerRadian);
    }
}

Vec2 PhysicsBody::velocity() const {
    if (body_) {
        b2Vec2 v = body_->GetLinearVelocity();
        return {v.x * kPpm, v.y * kPpm};
    }
    return velocity_;
}

void PhysicsBody::setVelocity(Vec2 velocity) {
    velocity_ = velocity;
    if (body_) {
        body_->SetLinearVelocity(b2Vec2(velocity.x / kPpm, velocity.y / kPpm));
    }
}

float PhysicsBody::angularVelocity() const {
    return body_ ? body_->GetAngularVelocity() : angularVelocity_;
}

void PhysicsBody::setAngularVelocity(float radiansPerSecond) {
    angularVelocity_ = radiansPerSecond;
    if (body_) {
        body_->SetAngularVelocity(radiansPerSecond);
    }
}

}  // namespace engine
