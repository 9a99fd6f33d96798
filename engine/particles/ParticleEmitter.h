#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Value.h"

namespace engine {

// The settings of a particle file (keys, ranges and defaults in ParticleFormat.h).
struct ParticleConfig {
    enum class Mode { Gravity, Radial };
    static constexpr int kMaxCapacity = 10000;
    // What one emitter may cost on screen, whatever its file says: a particle's side is at
    // most kMaxSide points (the height of the game's picture), and all its particles at their
    // largest cover at most kMaxArea square points (four 768 x 1024 screens); an emitter
    // beyond that keeps fewer particles alive (boundedCapacity).
    static constexpr float kMaxSide = 1024;
    static constexpr double kMaxArea = 4.0 * 768 * 1024;

    Mode mode = Mode::Gravity;
    std::string file;         // the particle file read ("" for settings made in code)
    std::string texture;      // picture asset of one particle ("" = a soft white dot)
    std::string textureData;  // the embedded picture (base64 text), used when `texture` is absent
    Vec2 position;            // where the node is placed
    int capacity = 100;
    float duration = -1;
    float rate = 0;  // particles per second; 0 = capacity / life
    float life = 1, lifeSpread = 0;
    float angle = 90, angleSpread = 180;
    Vec2 area;  // half extent of the area particles are born in
    // Gravity mode.
    float speed = 100, speedSpread = 0;
    Vec2 gravity;
    float radialAccel = 0, radialAccelSpread = 0;
    float tangentialAccel = 0, tangentialAccelSpread = 0;
    // Radial mode.
    float startRadius = 0, startRadiusSpread = 0;
    float endRadius = 0, endRadiusSpread = 0;
    float turnRate = 0, turnRateSpread = 0;  // degrees per second
    // Both.
    float startSize = 16, startSizeSpread = 0, endSize = -1, endSizeSpread = 0;
    float startSpin = 0, startSpinSpread = 0, endSpin = 0, endSpinSpread = 0;
    float start[4] = {1, 1, 1, 1};
    float startSpread[4] = {0, 0, 0, 0};
    float end[4] = {1, 1, 1, 0};
    float endSpread[4] = {0, 0, 0, 0};
    uint32_t blendSource = 0x0302;       // GL_SRC_ALPHA
    uint32_t blendDestination = 0x0303;  // GL_ONE_MINUS_SRC_ALPHA
    bool removeWhenDone = true;

    // The largest side a particle of these settings reaches (at most kMaxSide).
    float largestSide() const;
    // The most particles alive at once: the capacity, lowered (to at least one) so that that
    // many particles of the largest side cover at most kMaxArea.
    int boundedCapacity() const;

    // Reads a particle file's dictionary in either form; missing keys keep their defaults and
    // bad values are brought into range. The keys that had to be mended are added to
    // `mended` when given.
    static ParticleConfig fromDictionary(const ValueMap& dictionary,
                                         std::vector<std::string>* mended = nullptr);
    // Reads a particle file (asset name); nothing and one log line when missing or damaged.
    // A file with mended values says so once, in one line. A texture the file names is
    // looked for next to it first.
    static std::optional<ParticleConfig> load(const std::string& name);
};

struct Particle {
    Vec2 position;  // relative to the emitter
    Vec2 velocity;
    float radialAccel = 0, tangentialAccel = 0;
    Vec2 centre;                    // radial mode: the point circled
    float turn = 0, turnDelta = 0;  // radial mode: radians, radians per second
    float radius = 0, radiusDelta = 0;
    float age = 0;
    float life = 1;
    float size = 0, sizeDelta = 0;
    float spin = 0, spinDelta = 0;
    float color[4] = {1, 1, 1, 1};
    float colorDelta[4] = {0, 0, 0, 0};
};

// Simulates one emitter. Steady-state steps allocate nothing: the particle store is sized to
// the capacity once. Emitters made from one file share its settings.
class ParticleEmitter {
  public:
    explicit ParticleEmitter(ParticleConfig config);
    explicit ParticleEmitter(std::shared_ptr<const ParticleConfig> config);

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
    const ParticleConfig& config() const { return *config_; }

  private:
    void emitOne();

    std::shared_ptr<const ParticleConfig> config_;
    size_t capacity_ = 0;  // the config's bounded capacity
    std::vector<Particle> particles_;
    float elapsed_ = 0;
    float emitDebt_ = 0;
    bool emitting_ = true;
};

}  // namespace engine
