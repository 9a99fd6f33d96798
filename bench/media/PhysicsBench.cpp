#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/physics/PhysicsWorld.h"

namespace {

// The main scene: ten temptations and the visitor drifting in a zero-gravity world at speed
// 6, an obstacle, bounds; one frame is six sub-steps.
void BM_PhysicsFrameElevenCircles(benchmark::State& state) {
    engine::PhysicsWorld world;
    world.setSpeed(6.0f);
    world.setBounds(engine::Rect(0, 0, 768, 1024));
    world.addStaticBox(engine::Rect(468, 0, 300, 500));
    std::vector<std::unique_ptr<engine::PhysicsBody>> bodies;
    for (int i = 0; i < 11; ++i) {
        auto body = engine::PhysicsBody::createCircle(90);
        body->setMass(i == 10 ? 5.0f : 0.1f);
        body->setAngularVelocityLimit(150);
        body->setPosition({80.0f + 60 * (i % 6), 300.0f + 90 * (i / 6)});
        world.addBody(*body);
        bodies.push_back(std::move(body));
    }
    int frame = 0;
    for (auto _ : state) {
        // Drift like move actions do, so contacts keep happening.
        for (size_t i = 0; i < bodies.size(); ++i) {
            float dx = ((frame / 60 + static_cast<int>(i)) % 2 ? 2.0f : -2.0f);
            bodies[i]->setPosition(bodies[i]->position() + engine::Vec2(dx, 0));
        }
        world.step(1.0f / 60);
        ++frame;
    }
}
BENCHMARK(BM_PhysicsFrameElevenCircles)->Unit(benchmark::kMicrosecond);

}  // namespace
