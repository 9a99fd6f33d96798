#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/particles/ParticleEmitter.h"
#include "engine/scene/ParticleSystem.h"

namespace engine {

// An emitter as the particle source of a scene node.
class EmitterSource final : public ParticleSource {
  public:
    EmitterSource(ParticleConfig config, std::shared_ptr<Texture> texture);
    EmitterSource(std::shared_ptr<const ParticleConfig> config, std::shared_ptr<Texture> texture);

    void step(float dt) override { emitter_.step(dt); }
    void restart() override { emitter_.restart(); }
    bool finished() const override { return emitter_.finished(); }
    size_t quadCount() const override { return emitter_.particles().size(); }
    Quad quad(size_t index) const override;
    const std::shared_ptr<Texture>& texture() const override { return texture_; }
    Blend blend() const override {
        return {emitter_.config().blendSource, emitter_.config().blendDestination};
    }

    ParticleEmitter& emitter() { return emitter_; }

  private:
    ParticleEmitter emitter_;
    std::shared_ptr<Texture> texture_;
};

// A particle node from a particle file (asset name); it removes itself when done if the file
// says so. nullptr and one log line when the file is missing or damaged. The particle picture
// is the file it names or, when that is absent, the picture embedded in the particle file; a
// missing picture, or an embedded one that does not decode (one log line), falls back to a
// soft white dot.
//
// A file is read once per runtime (and again after the asset folders change): its settings
// and picture are kept, and every later node of it shares them, so that a burst per tap
// parses nothing. A missing or damaged file is also remembered (its log line comes once).
std::shared_ptr<ParticleSystem> createParticleSystem(std::string_view file);
// The same from settings already read.
std::shared_ptr<ParticleSystem> createParticleSystem(const ParticleConfig& config);

}  // namespace engine
