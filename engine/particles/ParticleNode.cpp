#include "engine/particles/ParticleNode.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "engine/base/FileUtils.h"
#include "engine/base/StringFormat.h"
#include "engine/image/TextureCache.h"
#include "engine/particles/EmbeddedPicture.h"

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

// The picture a file carries inside itself, decoded once and kept in the texture cache under
// a name of its own; nullptr when it does not decode (said once).
std::shared_ptr<Texture> embeddedPicture(const ParticleConfig& config) {
    const std::string name =
        format("<embedded picture %016zx>", std::hash<std::string>{}(config.textureData));
    if (auto found = TextureCache::shared().find(name)) {
        return found;
    }
    static std::set<std::string> undecodable;
    if (undecodable.contains(name)) {
        return nullptr;
    }
    const std::string what = "particle file " + (config.file.empty() ? "(settings)" : config.file);
    auto image = decodeEmbeddedPicture(config.textureData, what);
    if (!image) {
        undecodable.insert(name);
        return nullptr;
    }
    return TextureCache::shared().add(name, std::move(*image));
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
    // The named file first; the embedded picture only stands in for a file that is absent.
    const bool named = !config.texture.empty();
    const bool embedded = !config.textureData.empty();
    if (named && (!embedded || !FileUtils::fullPathForFilename(config.texture).empty())) {
        texture = TextureCache::shared().load(config.texture);
    }
    if (!texture && embedded) {
        texture = embeddedPicture(config);
    }
    if (!texture) {
        texture = softDot();
    }
    ParticleConfig settings = config;
    settings.textureData.clear();  // decoded already; each emitter need not carry the text
    auto node =
        ParticleSystem::create(std::make_unique<EmitterSource>(std::move(settings), texture));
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
