/*
 * Checks particles from settings to scene. A ParticleConfig is read from a dictionary or plist
 * file, an emitter steps particles by it, and a node runs the emitter in a scene until it
 * finishes. Emission is random, so the tests that step particles hold a ScopedRandom first.
 */
#include "engine/particles/ParticleEmitter.h"

#include <gtest/gtest.h>

#include "engine/base/FileUtils.h"
#include "engine/base/Plist.h"
#include "tests/support/TestSupport.h"

using engine::ParticleConfig;
using engine::ParticleEmitter;
using engine::Value;

namespace {

// Advances in 60ths of a second, so a rate of 60 means one particle a frame.
void stepFrames(ParticleEmitter& emitter, int frames) {
    for (int i = 0; i < frames; ++i)
        emitter.step(1.0f / 60);
}

}  // namespace

TEST(ParticleConfig, ReadsKeysKeepsDefaultsAndClamps) {
    ParticleConfig c = ParticleConfig::fromDictionary({
        {"texture", Value("main/dot.png")},
        {"capacity", Value(50000)},
        {"rate", Value(30.5)},
        {"life", Value(-2)},
        {"gravityY", Value(-100)},
        {"startA", Value(3.0)},
        {"additive", Value(true)},
        {"positionY", Value(1024)},
    });
    EXPECT_EQ(c.texture, "main/dot.png");
    // Values outside their range are pulled to the nearest limit instead of refused: capacity
    // 50000 becomes 10000, life -2 becomes 0 and startA 3 becomes 1.
    EXPECT_EQ(c.capacity, 10000);
    EXPECT_FLOAT_EQ(c.rate, 30.5f);
    EXPECT_FLOAT_EQ(c.life, 0);
    EXPECT_FLOAT_EQ(c.gravity.y, -100);
    EXPECT_FLOAT_EQ(c.start[3], 1);
    EXPECT_EQ(c.blendDestination, 1u);  // additive: GL_ONE
    EXPECT_FLOAT_EQ(c.position.y, 1024);
    EXPECT_FLOAT_EQ(c.speed, 100);  // default
    EXPECT_FLOAT_EQ(c.duration, -1);
    EXPECT_TRUE(c.removeWhenDone);
}

TEST(ParticleConfig, LoadsFilesAndRefusesBadOnes) {
    testing_support::TempDir dir;
    testing_support::LogCapture log;
    engine::FileUtils::setSearchPaths({dir.path()});
    ASSERT_TRUE(engine::Plist::writeDictionary(dir.file("p.plist"), {{"capacity", Value(7)}}));
    // The file breaks off inside a key, so it exists but cannot be parsed.
    testing_support::writeWholeFile(dir.file("bad.plist"), "<plist><dict><key>");
    auto loaded = ParticleConfig::load("p.plist");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->capacity, 7);
    EXPECT_FALSE(ParticleConfig::load("bad.plist").has_value());
    EXPECT_FALSE(ParticleConfig::load("none.plist").has_value());
    // One message for the broken file and one for the absent one; the good file logs none.
    EXPECT_EQ(log.count("particle file"), 2);
    // The search paths are global, so they are reset for the tests that follow.
    engine::FileUtils::setSearchPaths({});
}

TEST(ParticleEmitter, BurstEmitsForItsDurationThenFinishes) {
    testing_support::ScopedRandom random;
    ParticleConfig c;
    c.capacity = 1000;
    c.rate = 60;       // one a frame
    c.duration = 0.5;  // 30 frames
    c.life = 1;
    ParticleEmitter emitter(c);
    stepFrames(emitter, 30);
    EXPECT_FALSE(emitter.emitting());
    EXPECT_NEAR(static_cast<int>(emitter.particles().size()), 30, 1);
    // The last particle is born near frame 30 and lives 60 frames. At frame 89 it is still alive,
    // and two frames later it is gone; only then does the emitter count as finished.
    stepFrames(emitter, 59);
    EXPECT_FALSE(emitter.finished());
    stepFrames(emitter, 2);
    EXPECT_TRUE(emitter.finished());
    emitter.restart();
    stepFrames(emitter, 1);
    EXPECT_EQ(emitter.particles().size(), 1u);
}

TEST(ParticleEmitter, CapacityBoundsTheStoreAndParticlesFollowTheirSettings) {
    testing_support::ScopedRandom random;
    ParticleConfig c;
    c.capacity = 10;
    // Ten particles a frame fill the capacity at once, and a life of 10 s keeps all ten alive
    // through the 60 frames stepped.
    c.rate = 600;
    c.life = 10;
    c.speed = 60;
    c.angle = 0;
    c.angleSpread = 0;
    c.gravity = {0, -120};
    c.startSize = 20;
    c.endSize = 0;
    c.end[3] = 0;
    ParticleEmitter emitter(c);
    const auto* storage = emitter.particles().data();
    stepFrames(emitter, 60);
    EXPECT_EQ(emitter.particles().size(), 10u);
    EXPECT_EQ(emitter.particles().data(), storage);  // never reallocated
    const auto& p = emitter.particles().front();
    EXPECT_GT(p.position.x, 50);   // moved right at 60 points a second for about a second
    // A pull of 120 gives a fall of about 60 points in one second, so -40 leaves a margin.
    EXPECT_LT(p.position.y, -40);  // and fell
    EXPECT_LT(p.size, 20);
    EXPECT_LT(p.color[3], 1);
    // Stopping ends emission only; the living particles keep the emitter unfinished.
    emitter.stop();
    EXPECT_FALSE(emitter.finished());
}

#include "engine/particles/ParticleNode.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneRunner.h"

TEST(ParticleNode, BurstRunsInTheSceneAndRemovesItself) {
    testing_support::ScopedRandom random;
    testing_support::LogCapture log;
    auto& runner = engine::SceneRunner::shared();
    ParticleConfig c;
    c.texture = "missing/dot.png";  // falls back to the built-in dot
    c.rate = 60;
    c.duration = 0.1f;
    c.life = 0.2f;
    auto node = engine::createParticleSystem(c);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->source()->texture(), nullptr);
    auto scene = engine::Scene::create();
    scene->addChild(node, 0, 142);
    runner.runFirstScene(scene);
    runner.stepFrame();
    runner.stepFrame();
    EXPECT_GT(node->source()->quadCount(), 0u);
    // Emission and life add up to 0.3 s, so after a second the burst is over and the node has
    // removed itself, as removeWhenDone is true by default.
    runner.stepSeconds(1);
    EXPECT_EQ(scene->childByTag(142), nullptr);
    // An absent settings file gives no node at all, whereas an absent texture still gives one.
    EXPECT_EQ(engine::createParticleSystem(std::string("none.plist")), nullptr);
    runner.endScenes();
}
