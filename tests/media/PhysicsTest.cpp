#include <gtest/gtest.h>

#include <cmath>

#include <box2d/box2d.h>

#include "engine/physics/PhysicsWorld.h"

using engine::PhysicsBody;
using engine::PhysicsWorld;
using engine::Rect;
using engine::Vec2;

namespace {

constexpr float kFrame = 1.0f / 60;

// Stands in for a node: actions move it, the world places it.
class FakeNode : public engine::BodyOwner {
  public:
    explicit FakeNode(Vec2 p) : position(p) {}
    Vec2 ownerPosition() const override { return position; }
    float ownerRotation() const override { return rotation; }
    void placeOwner(Vec2 p, float r) override {
        position = p;
        rotation = r;
        ++placed;
    }
    Vec2 position;
    float rotation = 0;
    int placed = 0;
};

float distance(Vec2 a, Vec2 b) {
    return (a - b).length();
}

void runFrames(PhysicsWorld& world, int frames) {
    for (int i = 0; i < frames; ++i) {
        world.step(kFrame);
    }
}

// The main scene's world: no gravity, six times as fast.
std::unique_ptr<PhysicsWorld> sceneWorld() {
    auto world = std::make_unique<PhysicsWorld>();
    world->setGravity({0, 0});
    world->setSpeed(6.0f);
    return world;
}

}  // namespace

TEST(Physics, OverlappingBodiesPushEachOtherApart) {
    auto world = sceneWorld();
    auto a = PhysicsBody::createCircle(50);
    auto b = PhysicsBody::createCircle(50);
    auto box = PhysicsBody::createBox({80, 80});
    a->setPosition({300, 500});
    b->setPosition({310, 505});
    box->setPosition({330, 470});
    for (auto* body : {a.get(), b.get(), box.get()}) {
        body->setMass(0.1f);
        world->addBody(*body);
    }
    EXPECT_EQ(world->bodyCount(), 3u);
    runFrames(*world, 30);
    EXPECT_GE(distance(a->position(), b->position()), 100 - 1.0f);
    EXPECT_GE(distance(a->position(), box->position()), 50 + 40 - 1.0f);
    EXPECT_GE(distance(b->position(), box->position()), 50 + 40 - 1.0f);
}

TEST(Physics, MassDecidesWhoGivesWay) {
    auto world = sceneWorld();
    auto light = PhysicsBody::createCircle(40);
    auto heavy = PhysicsBody::createCircle(40);
    light->setMass(0.1f);
    heavy->setMass(5);
    EXPECT_FLOAT_EQ(heavy->mass(), 5);  // also outside a world
    light->setPosition({400, 500});
    heavy->setPosition({330, 500});
    heavy->setVelocity({100, 0});
    world->addBody(*light);
    world->addBody(*heavy);
    EXPECT_FLOAT_EQ(light->mass(), 0.1f);
    EXPECT_FLOAT_EQ(heavy->mass(), 5);
    runFrames(*world, 20);
    float lightMoved = light->position().x - 400;
    float heavyMoved = heavy->position().x - 330;
    EXPECT_GT(lightMoved, 0);
    // The heavy body barely slows down; the light one is flung ahead of it.
    EXPECT_GT(heavy->velocity().x, 90);
    EXPECT_GT(light->velocity().x, heavy->velocity().x);
    EXPECT_GT(lightMoved, heavyMoved);
}

TEST(Physics, GravityAndSpeedScaleTheMotion) {
    auto fallFor = [](float speed) {
        PhysicsWorld world;
        world.setGravity({0, -320});
        world.setSpeed(speed);
        auto body = PhysicsBody::createCircle(10);
        body->setPosition({100, 1000});
        world.addBody(*body);
        runFrames(world, 30);
        return 1000 - body->position().y;
    };
    float normal = fallFor(1);
    float fast = fallFor(6);
    // Half a second under 320 points/s^2 falls about 40 points; six times the speed, 36 times.
    EXPECT_NEAR(normal, 40, 3);
    EXPECT_NEAR(fast / normal, 36, 2);
    EXPECT_FLOAT_EQ(fallFor(0), 0);
}

TEST(Physics, AngularVelocityLimitHolds) {
    auto world = sceneWorld();
    auto body = PhysicsBody::createBox({60, 20});
    body->setAngularVelocity(100);
    body->setAngularVelocityLimit(3);
    EXPECT_FLOAT_EQ(body->angularVelocity(), 3);
    world->addBody(*body);
    body->setAngularVelocity(-50);
    runFrames(*world, 2);
    EXPECT_LE(std::fabs(body->angularVelocity()), 3.0f + 1e-4f);
    // 2 frames at 6x speed spinning at 3 rad/s clockwise: 0.2 s x 3 rad ~ 34 degrees.
    EXPECT_NEAR(body->rotation(), 34.4f, 1.0f);
}

TEST(Physics, OwnersCarryTheirBodiesAndTakeTheirPlaces) {
    auto world = sceneWorld();
    FakeNode mover({100, 100});
    FakeNode sitter({300, 100});
    auto moving = PhysicsBody::createCircle(30);
    auto sitting = PhysicsBody::createCircle(30);
    moving->setOwner(&mover);
    sitting->setOwner(&sitter);
    world->addBody(*moving);
    world->addBody(*sitting);

    world->step(kFrame);
    EXPECT_EQ(moving->position(), Vec2(100, 100));
    EXPECT_EQ(mover.placed, 1);

    // An action moves the node each frame; the body follows and shoves the other out of
    // the way, which the other node then shows.
    for (int i = 0; i < 40; ++i) {
        mover.position += Vec2(5, 0);
        world->step(kFrame);
    }
    // Equal masses: the mover loses some ground to the push back, the other goes ahead.
    EXPECT_GT(mover.position.x, 250);
    EXPECT_GT(sitter.position.x, mover.position.x + 60 - 2.0f);
    EXPECT_EQ(sitter.position, sitting->position());
    EXPECT_NE(sitter.position, Vec2(300, 100));

    // A node nobody moves keeps where the simulation put it (it is not pulled back).
    Vec2 before = sitter.position;
    sitting->setVelocity({60, 0});
    world->step(kFrame);
    EXPECT_GT(sitter.position.x, before.x);

    // Leaving the world and coming back keeps the state.
    Vec2 there = sitting->position();
    world->removeBody(*sitting);
    EXPECT_EQ(sitting->world(), nullptr);
    EXPECT_EQ(sitting->position(), there);
    world->addBody(*sitting);
    EXPECT_EQ(sitting->position(), there);

    // A body destroyed first leaves the world; a world destroyed first lets its bodies go.
    moving.reset();
    EXPECT_EQ(world->bodyCount(), 1u);
    world.reset();
    EXPECT_EQ(sitting->world(), nullptr);
}

TEST(Physics, BoundsHoldPushedBodiesButNotOwnersPlacements) {
    auto world = sceneWorld();
    world->setBounds(Rect(0, 0, 768, 1024));
    // A heavy body drives a light one towards the left edge.
    FakeNode pusher({200, 500});
    auto heavy = PhysicsBody::createCircle(60);
    heavy->setMass(5);
    heavy->setOwner(&pusher);
    auto light = PhysicsBody::createCircle(60);
    light->setMass(0.1f);
    light->setPosition({90, 500});
    world->addBody(*heavy);
    world->addBody(*light);
    for (int i = 0; i < 60; ++i) {
        pusher.position += Vec2(-4, 0);
        world->step(kFrame);
        ASSERT_GE(light->position().x, 0) << "frame " << i;
    }
    // Flung away fast, then stopped at the edge, not lost beyond it.
    auto lone = PhysicsBody::createCircle(20);
    lone->setPosition({700, 900});
    lone->setVelocity({3000, 3000});
    world->addBody(*lone);
    runFrames(*world, 10);
    EXPECT_EQ(lone->position(), Vec2(768, 1024));

    // A visitor that walks in from off-screen stays where its action puts it.
    FakeNode visitor({-150, 300});
    auto walker = PhysicsBody::createCircle(40);
    walker->setOwner(&visitor);
    world->addBody(*walker);
    world->step(kFrame);
    EXPECT_EQ(visitor.position, Vec2(-150, 300));
    for (int i = 0; i < 10; ++i) {
        visitor.position += Vec2(20, 0);
        world->step(kFrame);
    }
    EXPECT_FLOAT_EQ(visitor.position.x, 50);
}

TEST(Physics, EqualRunsGiveEqualResults) {
    auto run = [] {
        auto world = sceneWorld();
        world->addStaticBox(Rect(500, 0, 268, 300));
        world->addStaticEdge({0, 0}, {768, 0});
        std::vector<std::unique_ptr<PhysicsBody>> bodies;
        for (int i = 0; i < 11; ++i) {
            auto body = PhysicsBody::createCircle(40 + i);
            body->setMass(0.1f);
            body->setPosition({100.0f + 50 * i, 200.0f + 30 * (i % 3)});
            body->setVelocity({(i % 2 ? 1 : -1) * 50.0f, -20.0f * i});
            world->addBody(*body);
            bodies.push_back(std::move(body));
        }
        runFrames(*world, 120);
        std::vector<float> state;
        for (const auto& body : bodies) {
            state.push_back(body->position().x);
            state.push_back(body->position().y);
            state.push_back(body->rotation());
            EXPECT_GE(body->position().y, 40 - 2.0f);  // the floor edge held
        }
        return state;
    };
    EXPECT_EQ(run(), run());
}

// Box2D's profile would read the clock about a dozen times a step; the engine's stand-in timer
// reads none, so a busy world's profile stays at zero.
TEST(Physics, StepsReadNoProfilingClock) {
    PhysicsWorld world;  // the engine's physics is linked in, and with it the stand-in timer
    b2World raw(b2Vec2(0, -10));
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    for (int i = 0; i < 60; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(static_cast<float>(i % 6) * 0.3f, static_cast<float>(i / 6) * 0.3f);
        raw.CreateBody(&def)->CreateFixture(&circle, 1);
    }
    float timed = 0;
    for (int i = 0; i < 30; ++i) {
        raw.Step(1.0f / 60, 8, 3);
        timed += raw.GetProfile().step + raw.GetProfile().solve + raw.GetProfile().collide;
    }
    EXPECT_EQ(timed, 0);
}
