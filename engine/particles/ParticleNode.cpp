#include "engine/particles/ParticleNode.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "engine/base/FileUtils.h"
#include "engine/base/StringFormat.h"
#include "engine/image/TextureCache.h"
#include "engine/particles/EmbeddedPicture.h"
#include "engine/runtime/Runtime.h"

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

// The picture of a particle node of these settings.
std::shared_ptr<Texture> pictureOf(const ParticleConfig& config) {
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
    return texture;
}

std::shared_ptr<ParticleSystem> nodeOf(std::shared_ptr<const ParticleConfig> config,
                                       std::shared_ptr<Texture> texture) {
    const bool removeWhenDone = config->removeWhenDone;
    const Vec2 position = config->position;
    auto node = ParticleSystem::create(
        std::make_unique<EmitterSource>(std::move(config), std::move(texture)));
    node->setRemoveWhenFinished(removeWhenDone);
    node->setPosition(position);
    return node;
}

// The particle files read in this runtime, with their pictures. A handful of files at most.
class ParticleFiles {
  public:
    static ParticleFiles& shared() {
        return Runtime::current().owned<ParticleFiles>([] { return new ParticleFiles; });
    }

    std::shared_ptr<ParticleSystem> create(std::string_view file) {
        const std::vector<std::string>& folders = FileUtils::searchPaths();
        auto it = std::find_if(files_.begin(), files_.end(),
                               [&](const File& f) { return f.name == file; });
        if (it == files_.end()) {
            it = files_.insert(files_.end(), File{std::string(file), {}, nullptr, nullptr});
            read(*it, folders);
        } else if (it->folders != folders) {
            read(*it, folders);
        }
        if (!it->config) {
            return nullptr;
        }
        return nodeOf(it->config, it->texture);
    }

  private:
    struct File {
        std::string name;
        std::vector<std::string> folders;              // the asset folders it was read from
        std::shared_ptr<const ParticleConfig> config;  // nullptr: missing or damaged
        std::shared_ptr<Texture> texture;
    };

    static void read(File& f, const std::vector<std::string>& folders) {
        f.folders = folders;
        f.config = nullptr;
        f.texture = nullptr;
        auto config = ParticleConfig::load(f.name);
        if (!config) {
            return;
        }
        f.texture = pictureOf(*config);
        config->textureData.clear();  // decoded already; the kept settings need not hold it
        f.config = std::make_shared<const ParticleConfig>(std::move(*config));
    }

    std::vector<File> files_;
};

}  // namespace

EmitterSource::EmitterSource(ParticleConfig config, std::shared_ptr<Texture> texture)
    : emitter_(std::move(config)), texture_(std::move(texture)) {}

EmitterSource::EmitterSource(std::shared_ptr<const ParticleConfig> config,
                             std::shared_ptr<Texture> texture)
    : emitter_(std::move(config)), texture_(std::move(texture)) {}

ParticleSource::Quad EmitterSource::quad(size_t index) const {
    const Particle& p = emitter_.particles()[index];
    return {p.position, p.size, p.spin,
            Color4B{channel(p.color[0]), channel(p.color[1]), channel(p.color[2]),
                    channel(p.color[3])}};
}

std::shared_ptr<ParticleSystem> createParticleSystem(const ParticleConfig& config) {
    std::shared_ptr<Texture> texture = pictureOf(config);
    auto settings = std::make_shared<ParticleConfig>(config);
    settings->textureData.clear();  // decoded already; each emitter need not carry the text
    return nodeOf(std::move(settings), std::move(texture));
}

std::shared_ptr<ParticleSystem> createParticleSystem(std::string_view file) {
    return ParticleFiles::shared().create(file);
}

}  // namespace engine
