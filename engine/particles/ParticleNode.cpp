#include "engine/particles/ParticleNode.h"

#include <algorithm>
#include <cmath>

#include "engine/image/TextureCache.h"

namespace engine {
namespace {

uint8_t channel(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

// A 32 x 32 white dot whose alpha falls off towards the rim.
std::shared_ptr<Texture> softDot() {
    const char* name = "<particle dot>";
    if (auto found = TextureCache::shared().find(name)) {
        return found;
    }
    constexpr int kSide = 32;
    Image image{kSide, kSide, std::vector<uint8_t>(kSide * kSide * 4, 255)};
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            float dx = (x + 0.5f) / kSide * 2 - 1;
            float dy = (y + 0.5f) / kSide * 2 - 1;
            float d = std::sqrt(dx * dx + dy * dy);
            image.rgba[(y * kSide + x) * 4 + 3] = channel(1.0f - d);
        }
    }
    return TextureCache::shared().add(name, std::move(image));
}

}  // namespace

EmitterSource::EmitterSource(ParticleConfig config, std::shared_ptr<Texture> texture)
    : emitter_(std::move(config)), texture_(std::move(texture)) {}

ParticleSource::Quad EmitterSource::quad(size_t index) const {
    const Particle& p = emitter_.particles()[index];
    return {p.position, p.size, p.spin,
            Color4B{channel(p.color[0]), channel(p.color[1]), channel(p.color[2]),
                    channel(p.color[3])}};
}

std::shared_ptr<ParticleSystem> createParticleSystem(const ParticleConfig& config) {
    std::shared_ptr<Texture> texture;
    if (!config.texture.empty()) {
        texture = TextureCache::shared().load(config.texture);
    }
    if (!texture) {
        texture = softDot();
    }
    auto node = ParticleSystem::create(std::make_unique<EmitterSource>(config, std::move(texture)));
    node->setRemoveWhenFinished(config.removeWhenDone);
    node->setPosition(config.position);
    return node;
}

std::shared_ptr<ParticleSystem> createParticleSystem(const std::string& file) {
    auto config = ParticleConfig::load(file);
    if (!config) {
        return nullptr;
    }
    return createParticleSystem(*config);
}

}  // namespace engine
