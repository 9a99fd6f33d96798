#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Value.h"

namespace engine {

// The settings of a particle file (keys and defaults in ParticleFormat.h).
struct ParticleConfig {
    std::string texture;
    Vec2 position;  // where the node is placed
    int capacity = 100;
    float duration = -1;
    float rate = 0;
    float life = 1, lifeSpread = 0;
    float speed = 100, speedSpread = 0;
    float angle = 90, angleSpread = 180;
    Vec2 gravity;
    Vec2 area;
    float startSize = 16, startSizeSpread = 0, endSize = -1;
    float startSpin = 0, endSpin = 0;
    float start[4] = {1, 1, 1, 1};
    float startSpread[4] = {0, 0, 0, 0};
    float end[4] = {1, 1, 1, 0};
    bool additive = false;
    bool removeWhenDone = true;

    // Reads the keys of a particle file's dictionary; missing keys keep their defaults and
    // out-of-range values are clamped (capacity 0..10000, times and sizes not negative).
    static ParticleConfig fromDictionary(const ValueMap& dictionary);
    // Reads a particle file (asset name); nothing and one log line when missing or damaged.
    static std::optional<ParticleConfig> load(const std::string& name);
};

struct Particle {
    Vec2 position;  // relative to the emitter
    Vec2 velocity;
    float age = 0;
    float life = 1;
    float size = 0, sizeDelta = 0;
    float spin = 0, spinDelta = 0;
    float color[4] = {1, 1, 1, 1};
    float colorDelta[4] = {0, 0, 0, 0};
};

// Simulates one emitter. Steady-state steps allocate nothing: the particle store is sized to
// the capacity once.
class ParticleEmitter {
  public:
    explicit ParticleEmitter(ParticleConfig config);

    // Advances by dt seconds: ages and moves particles, then emits.
    void step(float dt);
    // Stops emitting; particles alive keep going until they die.
    void stop() { emitting_ = false; }
    // Starts emitting again from the beginning of the duration.
    void restart();

    bool emitting() const { return emitting_; }
    // Emission has ended and no particle is alive.
    bool finished() const { return !emitting_ && particles_.empty(); }
    const std::vector<Particle>& particles() const { return particles_; }
    const ParticleConfig& config() const { return config_; }

  private:
    void emitOne();

    ParticleConfig config_;
    std::vector<Particle> particles_;
    float elapsed_ = 0;
    float emitDebt_ = 0;
    bool emitting_ = true;
};

}  // namespace engine
