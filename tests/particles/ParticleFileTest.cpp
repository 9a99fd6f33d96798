// Particle files in the particle-editor form, from the format's public description: its keys,
// both emitter types, the embedded picture, and what a damaged file does.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/base/FileUtils.h"
#include "engine/base/Plist.h"
#include "engine/image/TextureCache.h"
#include "engine/particles/EmbeddedPicture.h"
#include "engine/particles/ParticleEmitter.h"
#include "engine/particles/ParticleNode.h"
#include "tests/support/TestSupport.h"

using engine::ParticleConfig;
using engine::ParticleEmitter;
using engine::Value;
using engine::ValueMap;

namespace {

// Checks how particle settings travel from a dictionary or plist file to living particles.
// Dictionaries become a ParticleConfig, with a list of the keys that had to be mended; emitters
// built from it are stepped by hand, and their particles are compared with worked values or
// bounds. The file tests go through the loading calls instead, with a temporary folder as search
// path. Search paths, the texture cache and the files already read are shared by the whole
// process, so these tests put the paths back at the end and use new file names where a fresh read
// matters.
void stepFrames(ParticleEmitter& emitter, int frames) {
    for (int i = 0; i < frames; ++i)
        emitter.step(1.0f / 60);
}

// For checks that care only about which entries were reported as mended, not about the resulting
// settings.
std::vector<std::string> mendedBy(const ValueMap& d) {
    std::vector<std::string> mended;
    ParticleConfig::fromDictionary(d, &mended);
    return mended;
}

}  // namespace

TEST(ParticleFile, ReadsEveryKeyOfTheEditorForm) {
    ValueMap d = {
        {"maxParticles", Value(250)},
        {"duration", Value(2.5)},
        {"emitterType", Value(1.0)},  // editors write it as a real
        {"particleLifespan", Value(1.5)},
        {"particleLifespanVariance", Value(0.25)},
        {"angle", Value(45)},
        {"angleVariance", Value(10)},
        {"speed", Value(120)},
        {"speedVariance", Value(30)},
        {"gravityx", Value(5)},
        {"gravityy", Value(-98)},
        {"radialAcceleration", Value(7)},
        {"radialAccelVariance", Value(1)},
        {"tangentialAcceleration", Value(-3)},
        {"tangentialAccelVariance", Value(2)},
        {"sourcePositionx", Value(160)},
        {"sourcePositiony", Value(240)},
        {"sourcePositionVariancex", Value(12)},
        {"sourcePositionVariancey", Value(-4)},  // a spread's sign does not matter
        {"startParticleSize", Value(32)},
        {"startParticleSizeVariance", Value(8)},
        {"finishParticleSize", Value(-1)},
        {"finishParticleSizeVariance", Value(0)},
        {"rotationStart", Value(15)},
        {"rotationStartVariance", Value(5)},
        {"rotationEnd", Value(270)},
        {"rotationEndVariance", Value(20)},
        {"startColorRed", Value(1.0)},
        {"startColorGreen", Value(0.5)},
        {"startColorBlue", Value(0.25)},
        {"startColorAlpha", Value(0.75)},
        {"startColorVarianceRed", Value(0.1)},
        {"finishColorRed", Value(0.2)},
        {"finishColorAlpha", Value(0.0)},
        {"finishColorVarianceBlue", Value(0.3)},
        {"blendFuncSource", Value(1)},           // ONE: the editor's premultiplied colours
        {"blendFuncDestination", Value(0x303)},  // ONE_MINUS_SRC_ALPHA
        {"maxRadius", Value(100)},
        {"maxRadiusVariance", Value(10)},
        {"minRadius", Value(5)},
        {"minRadiusVariance", Value(1)},
        {"rotatePerSecond", Value(90)},
        {"rotatePerSecondVariance", Value(15)},
        {"textureFileName", Value("fire.png")},
    };
    std::vector<std::string> mended;
    ParticleConfig c = ParticleConfig::fromDictionary(d, &mended);
    // The streamed text is evaluated only when the expectation fails, so mended[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(mended.empty()) << mended[0];
    EXPECT_EQ(c.capacity, 250);
    EXPECT_FLOAT_EQ(c.duration, 2.5f);
    EXPECT_EQ(c.mode, ParticleConfig::Mode::Radial);
    EXPECT_FLOAT_EQ(c.life, 1.5f);
    EXPECT_FLOAT_EQ(c.lifeSpread, 0.25f);
    EXPECT_FLOAT_EQ(c.angle, 45);
    EXPECT_FLOAT_EQ(c.angleSpread, 10);
    EXPECT_FLOAT_EQ(c.speed, 120);
    EXPECT_FLOAT_EQ(c.speedSpread, 30);
    EXPECT_EQ(c.gravity, engine::Vec2(5, -98));
    EXPECT_FLOAT_EQ(c.radialAccel, 7);
    EXPECT_FLOAT_EQ(c.radialAccelSpread, 1);
    EXPECT_FLOAT_EQ(c.tangentialAccel, -3);
    EXPECT_FLOAT_EQ(c.tangentialAccelSpread, 2);
    EXPECT_EQ(c.position, engine::Vec2(160, 240));
    // The file gives -4 for the vertical spread. The sign is dropped without being reported, as
    // the empty list above shows.
    EXPECT_EQ(c.area, engine::Vec2(12, 4));
    EXPECT_FLOAT_EQ(c.startSize, 32);
    EXPECT_FLOAT_EQ(c.startSizeSpread, 8);
    // A finish size of -1 comes through as it is and does not count as mended, unlike a negative
    // start size, which is raised to 0 in the test of bad values.
    EXPECT_FLOAT_EQ(c.endSize, -1);
    EXPECT_FLOAT_EQ(c.startSpin, 15);
    EXPECT_FLOAT_EQ(c.startSpinSpread, 5);
    EXPECT_FLOAT_EQ(c.endSpin, 270);
    EXPECT_FLOAT_EQ(c.endSpinSpread, 20);
    EXPECT_FLOAT_EQ(c.start[1], 0.5f);
    EXPECT_FLOAT_EQ(c.start[3], 0.75f);
    EXPECT_FLOAT_EQ(c.startSpread[0], 0.1f);
    EXPECT_FLOAT_EQ(c.end[0], 0.2f);
    EXPECT_FLOAT_EQ(c.end[1], 1);  // not in the file: the default
    EXPECT_FLOAT_EQ(c.end[3], 0);
    EXPECT_FLOAT_EQ(c.endSpread[2], 0.3f);
    // The file asks for ONE with ONE_MINUS_SRC_ALPHA, which suits colours already multiplied by
    // their alpha. The colours here are kept unmultiplied, so the source factor becomes SRC_ALPHA
    // (0x302) to apply the alpha when drawing. This swap is not reported as mending.
    EXPECT_EQ(c.blendSource, 0x302u);  // drawn with straight alpha
    EXPECT_EQ(c.blendDestination, 0x303u);
    EXPECT_FLOAT_EQ(c.startRadius, 100);
    EXPECT_FLOAT_EQ(c.startRadiusSpread, 10);
    EXPECT_FLOAT_EQ(c.endRadius, 5);
    EXPECT_FLOAT_EQ(c.endRadiusSpread, 1);
    EXPECT_FLOAT_EQ(c.turnRate, 90);
    EXPECT_FLOAT_EQ(c.turnRateSpread, 15);
    EXPECT_EQ(c.texture, "fire.png");
    EXPECT_EQ(ParticleConfig::fromDictionary({{"emitterType", Value(0)}}).mode,
              ParticleConfig::Mode::Gravity);
}

TEST(ParticleFile, HugeCountsAreClampedBeforeTheyBecomeIntegers) {
    // A count far beyond an int used to be cast first: 1e10 came out as 0 particles.
    struct Case {
        // Both spellings of the count, capacity and maxParticles, end up in the same setting, so
        // both need the clamp.
        const char* key;
        double value;
        // The clamped ends are 0 and kMaxCapacity. The value 3e38 is just below the largest float,
        // so it arrives finite and tests the clamp rather than the handling of infinity. 2.6 is
        // rounded to 3, not cut to 2.
        int capacity;
    } cases[] = {
        {"capacity", 1e10, ParticleConfig::kMaxCapacity},
        {"capacity", -1e10, 0},
        {"capacity", 3e38, ParticleConfig::kMaxCapacity},
        {"maxParticles", 1e12, ParticleConfig::kMaxCapacity},
        {"maxParticles", -5e9, 0},
        {"maxParticles", 2.6, 3},
    };
    for (const auto& c : cases) {
        std::vector<std::string> mended;
        EXPECT_EQ(ParticleConfig::fromDictionary({{c.key, Value(c.value)}}, &mended).capacity,
                  c.capacity)
            << c.key << " " << c.value;
        // Rounding 2.6 is ordinary reading and adds no entry; each clamped count adds exactly one.
        EXPECT_EQ(mended.size(), c.value == 2.6 ? 0u : 1u) << c.key << " " << c.value;
    }
}

TEST(ParticleFile, BadValuesAreMendedWithOneLineAndNoNaNGetsThrough) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Two kinds of damage are mixed here. A value that is no finite number falls back to the
    // setting's default, while a finite one beyond its range moves to the nearest limit. The count
    // of 40 and the number written as text are good values and must not be reported.
    ValueMap d = {
        {"maxParticles", Value(40)},
        {"particleLifespan", Value(nan)},         // default 1
        {"speed", Value(inf)},                    // default 100
        {"angle", Value("ninety")},               // not a number: default 90
        {"gravityy", Value(ValueMap{})},          // not a number: default 0
        {"startColorRed", Value(50.0)},           // 0..1
        {"startParticleSize", Value(-3.0)},       // 0..4096
        {"finishParticleSize", Value(1e9)},       // 0..4096
        {"emitterType", Value(7)},                // gravity
        {"blendFuncSource", Value(0x4000)},       // not a GL factor: normal blending
        {"maxRadius", Value(-20.0)},              // a radius is not negative
        {"rotatePerSecond", Value(1e30)},         // +/-1e6
        {"sourcePositionx", Value("12.5")},       // a number written as text is a number
        {"particleLifespanVariance", Value(1e7)}  // 0..3600
    };
    std::vector<std::string> mended;
    ParticleConfig c = ParticleConfig::fromDictionary(d, &mended);
    EXPECT_FLOAT_EQ(c.life, 1);
    EXPECT_FLOAT_EQ(c.speed, 100);
    EXPECT_FLOAT_EQ(c.angle, 90);
    EXPECT_FLOAT_EQ(c.gravity.y, 0);
    EXPECT_FLOAT_EQ(c.start[0], 1);
    EXPECT_FLOAT_EQ(c.startSize, 0);
    // The settings keep 4096, the limit for the key itself. The tighter side of 1024 belongs to
    // the emitter's bounds and only shows in the count of mended entries and in boundedCapacity().
    EXPECT_FLOAT_EQ(c.endSize, 4096);
    EXPECT_EQ(c.mode, ParticleConfig::Mode::Gravity);
    EXPECT_EQ(c.blendSource, 0x302u);
    EXPECT_EQ(c.blendDestination, 0x303u);
    EXPECT_FLOAT_EQ(c.startRadius, 0);
    EXPECT_FLOAT_EQ(c.turnRate, 1e6f);
    EXPECT_FLOAT_EQ(c.position.x, 12.5f);
    EXPECT_FLOAT_EQ(c.lifeSpread, 3600);
    // Twelve keys, and the emitter's bounds: a side beyond 1024 and, with it, too many
    // particles for the area one emitter may cover.
    EXPECT_EQ(mended.size(), 14u);
    // With a side held to 1024, one particle covers 1024 x 1024 = 1,048,576. Three of those fit in
    // the area one emitter may cover, so the 40 asked for drop to 3.
    EXPECT_EQ(c.boundedCapacity(), 3);

    // Run hard: every particle stays finite.
    testing_support::ScopedRandom random;
    c.mode = ParticleConfig::Mode::Radial;
    // The modes move particles by different settings, gravity by speed and acceleration, radial by
    // radius and turn rate, so both have to run with the extreme values.
    for (auto mode : {ParticleConfig::Mode::Gravity, ParticleConfig::Mode::Radial}) {
        c.mode = mode;
        ParticleEmitter emitter(c);
        for (int i = 0; i < 600; ++i) {
            // Every seventh step lasts half a second, starting with the first, so positions and
            // spins also pass through large jumps and not only smooth frames.
            emitter.step(i % 7 == 0 ? 0.5f : 1.0f / 60);
        }
        // Without a living particle the loop below would check nothing and still pass.
        ASSERT_FALSE(emitter.particles().empty());
        for (const auto& p : emitter.particles()) {
            ASSERT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y) &&
                        std::isfinite(p.size) && std::isfinite(p.spin));
        }
    }

    // Loaded from a file: one line naming the mended keys, the first time only (a file read
    // again says nothing more).
    testing_support::TempDir dir;
    // The temporary folder becomes the search path, so the bare name bad.plist below resolves to
    // the file written here.
    engine::FileUtils::setSearchPaths({dir.path()});
    ValueMap written = d;
    written.erase("particleLifespan");  // XML has no NaN or infinity
    written.erase("speed");
    ASSERT_TRUE(engine::Plist::writeDictionary(dir.file("bad.plist"), written));
    testing_support::LogCapture log;
    // The two loads belong together: the first mends and logs, the second must succeed without
    // adding a line.
    ASSERT_TRUE(ParticleConfig::load("bad.plist"));
    ASSERT_TRUE(ParticleConfig::load("bad.plist"));
    // Asserted rather than expected, because the checks below index the first line.
    ASSERT_EQ(log.lines().size(), 1u);
    // The line names keys in the reader's own order, emitterType first, not in the order written
    // above, and sums up the rest as a number. A change to the reading order therefore breaks this
    // text.
    EXPECT_NE(log.lines()[0].find("bad.plist: values out of range mended (emitterType, "
                                  "particleLifespanVariance, angle, gravityy"),
              std::string::npos)
        << log.lines()[0];
    EXPECT_NE(log.lines()[0].find("and 4 more"), std::string::npos) << log.lines()[0];
    engine::FileUtils::setSearchPaths({});
    // A negative duration is a setting with a meaning, so -7 is neither clamped nor reported.
    EXPECT_TRUE(mendedBy({{"duration", Value(-7)}}).empty()) << "any negative: until stopped";
}

TEST(ParticleFile, GravityModeAcceleratesAwayFromAndRoundTheEmitter) {
    testing_support::ScopedRandom random;
    // Flies a single particle for two seconds under the given accelerations and returns a copy of
    // it, since the emitter is gone when the lambda ends.
    auto run = [](float radial, float tangential) {
        ParticleConfig c;
        c.capacity = 1;
        // 60 a second over a frame of 1/60 s gives one whole particle, so the birth falls in the
        // first step and the flight time is known.
        c.rate = 60;  // born in the first frame
        // Far longer than the run, so the particle is not replaced by a new one before it is read.
        c.life = 100;
        c.angle = 0;  // born moving right
        c.angleSpread = 0;
        c.speed = 10;
        c.radialAccel = radial;
        c.tangentialAccel = tangential;
        ParticleEmitter emitter(c);
        // One frame for the birth and 120 for the flight, which is two seconds.
        stepFrames(emitter, 121);
        return emitter.particles().at(0);
    };
    const auto still = run(0, 0);
    EXPECT_NEAR(still.position.x, 20, 0.5f);  // 10 points a second for two seconds
    EXPECT_NEAR(still.position.y, 0, 1e-3f);
    // Starting at 10 points a second, a steady push of 50 gives about 10 x 2 + 50 x 2 x 2 / 2 =
    // 120 points, so 100 leaves room for the frame steps.
    const auto pushed = run(50, 0);
    EXPECT_GT(pushed.position.x, 100);  // accelerated outwards, along its way
    EXPECT_NEAR(pushed.position.y, 0, 1e-3f);
    // The pull stays at right angles to the line from the emitter, so its direction turns as the
    // particle moves. The check asks only for the sense of rotation, not for an exact place.
    const auto turned = run(0, 50);
    EXPECT_GT(turned.position.y, 10);  // round counter-clockwise: from the right, upwards
    // The pull of 50 stops a speed of 10 after 0.2 s, about 1 point out. The particle then swings
    // back, so the bound is on the distance to either side.
    const auto pulled = run(-50, 0);
    EXPECT_LT(std::fabs(pulled.position.x), 20);  // falls back through the emitter
}

TEST(ParticleFile, RadialModeCirclesFromItsStartRadiusToItsEndRadius) {
    testing_support::ScopedRandom random;
    ParticleConfig c;
    c.mode = ParticleConfig::Mode::Radial;
    // One particle that lives two seconds: the emitter is full after the birth, so index 0 is the
    // same particle in both readings below.
    c.capacity = 1;
    c.rate = 60;
    c.life = 2;
    c.angle = 0;
    c.angleSpread = 0;
    c.startRadius = 100;
    c.endRadius = 20;
    c.turnRate = 90;  // degrees a second, counter-clockwise
    ParticleEmitter emitter(c);
    stepFrames(emitter, 1);
    // This refers into the emitter's own storage, so its values have to be checked before the
    // emitter is stepped again.
    const auto& born = emitter.particles().at(0);
    EXPECT_NEAR(born.position.x, 100, 2);
    EXPECT_NEAR(born.position.y, 0, 2);
    stepFrames(emitter, 60);  // one second more: a quarter turn, halfway in
    const auto& later = emitter.particles().at(0);
    // After one of its two seconds the radius is halfway from 100 to 20, which is 60. It shrinks
    // by about 0.67 a frame, so 1.5 allows for one frame more or less.
    EXPECT_NEAR(std::hypot(later.position.x, later.position.y), 60, 1.5f);
    // 90 degrees a second for one second, starting at angle 0. One frame turns 1.5 degrees, which
    // the tolerance of 2 covers.
    EXPECT_NEAR(std::atan2(later.position.y, later.position.x) * 180 / 3.14159265f, 90, 2);
}

TEST(ParticleFile, EmbeddedPictureStandsInForAnAbsentFileAndABadOneForNothing) {
    testing_support::TempDir dir;
    engine::FileUtils::setSearchPaths({dir.path()});
    // Pictures cached by earlier tests could otherwise answer for the names used here.
    engine::TextureCache::shared().clear();
    engine::Image red{2, 2, {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}};
    engine::Image blue{2, 2, {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255}};
    const std::string redPng = *engine::encodePng(red);
    std::filesystem::create_directories(dir.file("fx"));
    // The picture lies beside the particle files in fx, while the search path is the folder above.
    // A plain "blue.png" is therefore looked up next to the particle file that names it.
    ASSERT_TRUE(engine::writePng(dir.file("fx/blue.png"), blue));
    const std::string gzip =
        engine::encodeEmbeddedPicture(redPng, engine::EmbeddedCompression::Gzip);
    const std::string zlib =
        engine::encodeEmbeddedPicture(redPng, engine::EmbeddedCompression::Zlib);
    std::string damaged = gzip;
    // Swaps one character in the middle for another valid base64 letter; choosing B when it is
    // already A guarantees a real change. The text still decodes, so the fault has to be noticed
    // in the compressed stream.
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
    std::string wrapped = zlib;
    // Puts a line break and spaces inside the base64 text, which the decoder has to skip.
    wrapped.insert(40, "\n  ");  // editors break long lines

    struct Case {
        const char* name;
        const char* textureFileName;
        std::string data;
        // Doubles as a marker: the two test pictures have a red of 255 or 0, so 1 is free to mean
        // that the built-in dot is expected and checked by its name.
        uint8_t expectRed;  // 255: the embedded red, 0: the file's blue; 1: the soft dot
        // Null means that nothing may be logged; otherwise exactly one line holding this text.
        const char* logged;
    } cases[] = {
        {"gzip, file absent", "gone.png", gzip, 255, nullptr},
        {"zlib, broken lines", "gone.png", wrapped, 255, nullptr},
        {"no name at all", "", zlib, 255, nullptr},
        {"nothing embedded", "gone.png", "", 1, "gone.png"},
        {"file present", "blue.png", gzip, 0, nullptr},
        {"not base64", "gone.png", "***", 1, "not base64"},
        {"damaged stream", "gone.png", damaged, 1, "embedded picture"},
        {"not a picture", "gone.png",
         engine::encodeEmbeddedPicture("plain words", engine::EmbeddedCompression::Gzip), 1,
         "embedded picture"},
        {"cut short", "gone.png", gzip.substr(0, gzip.size() / 2), 1, "does not inflate"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file name, because a file already read is not read again and a
        // shared name would bring back the first case's settings.
        const std::string file = "fx/p" + std::to_string(n++) + ".plist";
        ASSERT_TRUE(engine::Plist::writeDictionary(dir.file(file),
                                                   {{"maxParticles", Value(10)},
                                                    {"textureFileName", Value(c.textureFileName)},
                                                    {"textureImageData", Value(c.data)}}));
        testing_support::LogCapture log;
        auto system = engine::createParticleSystem(file);
        ASSERT_NE(system, nullptr);
        auto texture = system->source()->texture();
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(texture->pixels(), nullptr);
        // The pictures are of one colour, so the first byte, the red of the first pixel, is enough
        // to tell them apart.
        const uint8_t r = texture->pixels()->rgba[0];
        if (c.expectRed == 1) {
            EXPECT_EQ(texture->name(), "<particle dot>");
        } else {
            EXPECT_EQ(r, c.expectRed);
        }
        if (c.logged) {
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_NE(log.lines()[0].find(c.logged), std::string::npos) << log.lines()[0];
        } else {
            EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
        }
        // The next burst of the same file neither decodes nor complains again.
        testing_support::LogCapture again;
        // Comparing the texture objects, not their pixels, shows that the second burst reuses the
        // picture.
        EXPECT_EQ(engine::createParticleSystem(file)->source()->texture(), texture);
        EXPECT_TRUE(again.lines().empty()) << again.lines()[0];
    }
    // Drops the pictures made here and the temporary search path, so that the next test does not
    // meet them.
    engine::TextureCache::shared().clear();
    engine::FileUtils::setSearchPaths({});
}

TEST(ParticleFile, IsReadOnceAndItsNodesShareItsSettings) {
    testing_support::TempDir dir;
    engine::FileUtils::setSearchPaths({dir.path()});
    ASSERT_TRUE(
        engine::Plist::writeDictionary(dir.file("burst.plist"), {{"maxParticles", Value(30)}}));
    auto first = engine::createParticleSystem("burst.plist");
    ASSERT_NE(first, nullptr);
    // A reference to the settings themselves, not a copy: its address is compared below, and the
    // first node has to stay alive as long as it is used.
    const auto& settings = static_cast<engine::EmitterSource*>(first->source())->emitter().config();
    EXPECT_EQ(settings.capacity, 30);

    // A burst per tap reads nothing again: a file changed on disk is not seen.
    ASSERT_TRUE(
        engine::Plist::writeDictionary(dir.file("burst.plist"), {{"maxParticles", Value(60)}}));
    auto second = engine::createParticleSystem("burst.plist");
    ASSERT_NE(second, nullptr);
    // The same address proves sharing. Equal values alone would also fit a second reading, apart
    // from the new count of 60 on disk.
    EXPECT_EQ(&static_cast<engine::EmitterSource*>(second->source())->emitter().config(),
              &settings);
    EXPECT_EQ(second->source()->texture(), first->source()->texture());

    // A missing file says so once, however many bursts ask for it.
    testing_support::LogCapture log;
    // A missing file gives a null node instead of an error, so callers have to test the result.
    // The failure is remembered too, which keeps the log to one line.
    EXPECT_EQ(engine::createParticleSystem("none.plist"), nullptr);
    EXPECT_EQ(engine::createParticleSystem("none.plist"), nullptr);
    EXPECT_EQ(log.count("particle file"), 1);

    // Other asset folders: the file is read from them.
    testing_support::TempDir other;
    ASSERT_TRUE(
        engine::Plist::writeDictionary(other.file("burst.plist"), {{"maxParticles", Value(90)}}));
    // Changing the search paths makes the same name refer to another file, so settings remembered
    // under it must not be used: 90 has to appear, neither 30 nor 60.
    engine::FileUtils::setSearchPaths({other.path()});
    auto third = engine::createParticleSystem("burst.plist");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(static_cast<engine::EmitterSource*>(third->source())->emitter().config().capacity,
              90);
    engine::TextureCache::shared().clear();
    engine::FileUtils::setSearchPaths({});
}

// The bound has to hold for whatever count, size and lifetime a file combines. The ordinary burst
// is at most 40 points a side, 276 x 1600 = 441,600 in area, and keeps its full count. Growing to
// 300 + 20 = 320 a side gives 102,400 each, so 10000 particles shrink to 30, or 3,072,000
// together. Sides of 4096 are held to 1024, which leaves 3.
TEST(ParticleFile, OneEmitterCoversAtMostItsAreaWhateverTheFileSays) {
    struct Case {
        const char* name;
        // The last row repeats the huge values under the older key names, so the bound cannot be
        // avoided by choosing the other spelling.
        ValueMap keys;
        int capacity;  // what the emitter keeps alive at most
    } cases[] = {
        {"the game's kind of burst",
         {{"maxParticles", Value(276)},
          {"startParticleSize", Value(30)},
          {"startParticleSizeVariance", Value(10)},
          {"finishParticleSize", Value(4)},
          {"particleLifespan", Value(1.2)}},
         276},
        {"hostile: the documented maxima",
         {{"maxParticles", Value(10000)},
          {"startParticleSize", Value(4096)},
          {"particleLifespan", Value(3600)},
          {"duration", Value(-1)}},
         3},
        {"many particles growing large",
         {{"maxParticles", Value(10000)},
          {"startParticleSize", Value(2)},
          {"finishParticleSize", Value(300)},
          {"finishParticleSizeVariance", Value(20)},
          {"particleLifespan", Value(2)}},
         30},
        {"older form",
         {{"capacity", Value(10000)}, {"startSize", Value(4096)}, {"life", Value(3600)}},
         3},
    };
    testing_support::ScopedRandom random;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> mended;
        const ParticleConfig config = ParticleConfig::fromDictionary(c.keys, &mended);
        EXPECT_EQ(config.boundedCapacity(), c.capacity);
        // Only the ordinary burst, the row with 276, passes unchanged; the others must report that
        // something was cut.
        EXPECT_EQ(mended.empty(), c.capacity == 276);
        ParticleEmitter emitter(config);
        // A minute of frames, with a long one now and then: never more area than the bound.
        double most = 0;
        for (int i = 0; i < 3600; ++i) {
            // Frame 0 and each 600th after it last 30 seconds, long enough for a large number of
            // births and deaths to fall due in one step.
            emitter.step(i % 600 == 0 ? 30.0f : 1.0f / 60);
            double area = 0;
            for (const auto& p : emitter.particles()) {
                // A particle counts as a square of its current size, so the sum follows growth and
                // shrinking over its life and not just the number alive.
                area += static_cast<double>(p.size) * p.size;
            }
            most = std::max(most, area);
            ASSERT_LE(area, ParticleConfig::kMaxArea) << "frame " << i;
            ASSERT_LE(emitter.particles().size(), static_cast<size_t>(c.capacity));
        }
        // Shows that particles with some size did appear, since an emitter that stayed empty would
        // satisfy the bounds above as well.
        EXPECT_GT(most, 0);
    }
}
