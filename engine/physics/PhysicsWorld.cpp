#include "engine/physics/PhysicsWorld.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cassert>

namespace engine {
namespace {

constexpr float kPpm = PhysicsWorld::kPointsPerMetre;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

b2Vec2 toMetres(Vec2 p) {
    return b2Vec2(p.x / kPpm, p.y / kPpm);
}

}  // namespace

}  // namespace engine

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// Box2D times the parts of every step for its profile (b2World::GetProfile), reading the clock
// about a dozen times a step; nothing here reads that profile. The shared library calls its
// timer through the dynamic linker, so the program's own timer, which reads no clock, takes
// its place: the profile reads zero. (The browser build links Box2D statically and keeps the
// library's timer.)
b2Timer::b2Timer() : m_start_sec(0), m_start_usec(0) {}
void b2Timer::Reset() {}
float b2Timer::GetMilliseconds() const {
    return 0;
}
#endif

namespace engine {

PhysicsWorld::PhysicsWorld() : world_(std::make_unique<b2World>(b2Vec2(0, 0))) {}

PhysicsWorld::~PhysicsWorld() {
    while (!bodies_.empty()) {
        removeBody(*bodies_.back());
    }
}

void PhysicsWorld::setGravity(Vec2 gravity) {
    gravity_ = gravity;
    world_->SetGravity(toMetres(gravity));
}

void PhysicsWorld::setSpeed(float speed) {
    assert(speed >= 0 && "the simulation speed cannot be negative");
    speed_ = std::max(0.0f, speed);
}

void PhysicsWorld::addBody(PhysicsBody& body) {
    if (body.world_ == this) {
        return;
    }
    // Leaving the old world first copies the live state into the members that fill the definition
    // below.
    if (body.world_) {
        body.world_->removeBody(body);
    }
    b2BodyDef def;
    def.type = body.dynamic_ ? b2_dynamicBody : b2_staticBody;
    def.position = toMetres(body.position_);
    def.angle = -body.rotation_ / 57.29577951308232f;
    def.linearVelocity = toMetres(body.velocity_);
    def.angularVelocity = body.angularVelocity_;
    // Owners move bodies every frame; a sleeping body would not notice its neighbours.
    def.allowSleep = false;
    b2Body* made = world_->CreateBody(&def);

    b2FixtureDef fixture;
    fixture.density = body.material_.density;
    fixture.friction = body.material_.friction;
    fixture.restitution = body.material_.restitution;
    b2CircleShape circle;
    b2PolygonShape box;
    if (body.shape_ == PhysicsBody::Shape::Circle) {
        circle.m_radius = body.size_.width / 2 / kPpm;
        circle.m_p = toMetres(body.offset_);
        fixture.shape = &circle;
    } else {
        box.SetAsBox(body.size_.width / 2 / kPpm, body.size_.height / 2 / kPpm,
                     toMetres(body.offset_), 0);
        fixture.shape = &box;
    }
    made->CreateFixture(&fixture);

    body.body_ = made;
    body.world_ = this;
    body.reported_ = false;
    // CreateFixture has just set the mass from the density, so an explicit mass goes in after it,
    // and after body_ is set, which setMass needs to reach the b2Body.
    if (body.mass_ > 0) {
        body.setMass(body.mass_);
    }
    bodies_.push_back(&body);
}

void PhysicsWorld::removeBody(PhysicsBody& body) {
    if (body.world_ != this) {
        return;
    }
    // Keeps the state so the body can join another world where it left this one.
    body.position_ = body.position();
    body.rotation_ = body.rotation();
    body.velocity_ = body.velocity();
    body.angularVelocity_ = body.angularVelocity();
    // The getters above read the b2Body, so it can go only after the four values are copied.
    world_->DestroyBody(body.body_);
    body.body_ = nullptr;
    body.world_ = nullptr;
    bodies_.erase(std::find(bodies_.begin(), bodies_.end(), &body));
}

// The box has no PhysicsBody and no entry in bodies_, so step neither reads nor places it.
// SetAsBox takes half extents.
void PhysicsWorld::addStaticBox(const Rect& rect) {
    b2BodyDef def;
    def.position = toMetres({rect.midX(), rect.midY()});
    b2Body* made = world_->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(rect.size.width / 2 / kPpm, rect.size.height / 2 / kPpm);
    made->CreateFixture(&box, 0);
}

void PhysicsWorld::addStaticEdge(Vec2 from, Vec2 to) {
    b2BodyDef def;
    // The body sits at the origin, so the end points serve directly as world coordinates.
    b2Body* made = world_->CreateBody(&def);
    b2EdgeShape edge;
    edge.SetTwoSided(toMetres(from), toMetres(to));
    made->CreateFixture(&edge, 0);
}

void PhysicsWorld::step(float seconds) {
    // A copy: owners may add or remove bodies while they are placed. Its store is kept from
    // step to step.
    stepping_.assign(bodies_.begin(), bodies_.end());
    for (PhysicsBody* body : stepping_) {
        if (BodyOwner* owner = body->owner_) {
            Vec2 at = owner->ownerPosition();
            float turned = owner->ownerRotation();
            // A newly added body takes its owner's place. After that, an owner still where it was
            // last put leaves the body's transform alone.
            if (!body->reported_ || !(at == body->reportedPosition_)) {
                body->setPosition(at);
            }
            if (!body->reported_ || turned != body->reportedRotation_) {
                body->setRotation(turned);
            }
        }
        body->stepStart_ = body->position();
    }

    // Time short of a whole sub-step waits here for the next frame. At speed 0.5, a frame of 0.02
    // s banks 0.01 s; at speed 0 nothing is added.
    carried_ += std::max(0.0f, seconds) * speed_;
    int steps = 0;
    // The tolerance keeps float sums like 6 x 1/60 from losing a sub-step to rounding.
    constexpr float kTolerance = kSubStepSeconds * 1e-3f;
    while (carried_ + kTolerance >= kSubStepSeconds && steps < kMaxSubStepsPerFrame) {
        subStep();
        carried_ -= kSubStepSeconds;
        ++steps;
    }
    if (carried_ + kTolerance >= kSubStepSeconds) {
        carried_ = 0;  // a stall: catching up would stall the next frames too
    }
    // The tolerance can start a sub-step slightly early, which leaves a tiny negative remainder.
    carried_ = std::max(0.0f, carried_);

    stepping_.assign(bodies_.begin(), bodies_.end());
    for (PhysicsBody* body : stepping_) {
        if (body->world_ != this) {
            continue;
        }
        body->reportedPosition_ = body->position();
        body->reportedRotation_ = body->rotation();
        body->reported_ = true;
        if (BodyOwner* owner = body->owner_) {
            owner->placeOwner(body->reportedPosition_, body->reportedRotation_);
        }
    }
}

void PhysicsWorld::subStep() {
    // Spin set since the last sub-step is cut before it acts; the pass after Step cuts what
    // contacts added.
    for (PhysicsBody* body : bodies_) {
        body->clampSpin();
    }
    world_->Step(kSubStepSeconds, kVelocityIterations, kPositionIterations);
    for (PhysicsBody* body : bodies_) {
        if (!body->dynamic_) {
            continue;
        }
        body->clampSpin();
        if (bounds_) {
            keepInBounds(*body);
        }
    }
}

// With bounds of 0..100 in x and a body that started the frame at 130, the allowed range is
// 0..130: moving to 120 passes, while 135 is pulled back to 130. If the next frame starts at 120,
// the range has shrunk to 0..120.
void PhysicsWorld::keepInBounds(PhysicsBody& body) {
    const Rect& r = *bounds_;
    Vec2 start = body.stepStart_;
    Vec2 at = body.position();
    // The owner's own placement widens the allowed range; only the simulation is held in.
    float minX = std::min(r.minX(), start.x), maxX = std::max(r.maxX(), start.x);
    float minY = std::min(r.minY(), start.y), maxY = std::max(r.maxY(), start.y);
    Vec2 held(std::clamp(at.x, minX, maxX), std::clamp(at.y, minY, maxY));
    if (held == at) {
        return;
    }
    Vec2 v = body.velocity();
    // Only an axis that was held loses its speed, so the body can still slide along the border.
    if (held.x != at.x) {
        v.x = 0;
    }
    if (held.y != at.y) {
        v.y = 0;
    }
    body.setPosition(held);
    body.setVelocity(v);
}

}  // namespace engine
