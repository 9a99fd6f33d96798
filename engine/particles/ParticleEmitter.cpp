#include "engine/particles/ParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Plist.h"
#include "engine/base/Random.h"

namespace engine {
namespace {

float number(const ValueMap& d, const char* key, float fallback) {
    auto it = d.find(key);
    if (it == d.end()) {
        return fallback;
    }
    float v = it->second.asFloat();
    return std::isfinite(v) ? v : fallback;
}

// A uniform value in [-1, 1].
float spread() {
    return static_cast<float>(Random::next32()) / 4294967295.0f * 2.0f - 1.0f;
}

}  // namespace

ParticleConfig ParticleConfig::fromDictionary(const ValueMap& d) {
    ParticleConfig c;
    if (auto it = d.find("texture"); it != d.end()) {
        c.texture = it->second.asString();
    }
    c.position = {number(d, "positionX", 0), number(d, "positionY", 0)};
    c.capacity = std::clamp(static_cast<int>(number(d, "capacity", 100)), 0, 10000);
    c.duration = number(d, "duration", -1);
    c.rate = std::max(0.0f, number(d, "rate", 0));
    c.life = std::max(0.0f, number(d, "life", 1));
    c.lifeSpread = std::max(0.0f, number(d, "lifeSpread", 0));
    c.speed = number(d, "speed", 100);
    c.speedSpread = number(d, "speedSpread", 0);
    c.angle = number(d, "angle", 90);
    c.angleSpread = number(d, "angleSpread", 180);
    c.gravity = {number(d, "gravityX", 0), number(d, "gravityY", 0)};
    c.area = {number(d, "areaX", 0), number(d, "areaY", 0)};
    c.startSize = std::max(0.0f, number(d, "startSize", 16));
    c.startSizeSpread = std::max(0.0f, number(d, "startSizeSpread", 0));
    c.endSize = number(d, "endSize", -1);
    c.startSpin = number(d, "startSpin", 0);
    c.endSpin = number(d, "endSpin", 0);
    static const char* startKeys[4] = {"startR", "startG", "startB", "startA"};
    static const char* spreadKeys[4] = {"startSpreadR", "startSpreadG", "startSpreadB",
                                        "startSpreadA"};
    static const char* endKeys[4] = {"endR", "endG", "endB", "endA"};
    for (int i = 0; i < 4; ++i) {
        c.start[i] = std::clamp(number(d, startKeys[i], c.start[i]), 0.0f, 1.0f);
        c.startSpread[i] = std::clamp(number(d, spreadKeys[i], 0), 0.0f, 1.0f);
        c.end[i] = std::clamp(number(d, endKeys[i], c.end[i]), 0.0f, 1.0f);
    }
    if (auto it = d.find("additive"); it != d.end()) {
        c.additive = it->second.asBool();
    }
    if (auto it = d.find("removeWhenDone"); it != d.end()) {
        c.removeWhenDone = it->second.asBool();
    }
    return c;
}

std::optional<ParticleConfig> ParticleConfig::load(const std::string& name) {
    std::string path = FileUtils::fullPathForFilename(name);
    if (path.empty()) {
        logWarning("particle file %s not found", name.c_str());
        return std::nullopt;
    }
    Plist::LoadResult result = Plist::load(path);
    if (result.status != Plist::Status::Ok || result.root.type() != Value::Type::Map) {
        logWarning("particle file %s is damaged", name.c_str());
        return std::nullopt;
    }
    return fromDictionary(result.root.asMap());
}

ParticleEmitter::ParticleEmitter(ParticleConfig config) : config_(std::move(config)) {
    particles_.reserve(static_cast<size_t>(config_.capacity));
}

void ParticleEmitter::restart() {
    elapsed_ = 0;
    emitDebt_ = 0;
    emitting_ = true;
}

void ParticleEmitter::step(float dt) {
    if (dt <= 0) {
        return;
    }
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.life) {
            p = particles_.back();  // order does not matter; keeps the store compact
            particles_.pop_back();
            continue;
        }
        p.velocity += config_.gravity * dt;
        p.position += p.velocity * dt;
        p.size = std::max(0.0f, p.size + p.sizeDelta * dt);
        p.spin += p.spinDelta * dt;
        for (int c = 0; c < 4; ++c) {
            p.color[c] = std::clamp(p.color[c] + p.colorDelta[c] * dt, 0.0f, 1.0f);
        }
        ++i;
    }
    if (!emitting_) {
        return;
    }
    float rate = config_.rate > 0   ? config_.rate
                 : config_.life > 0 ? static_cast<float>(config_.capacity) / config_.life
                                    : static_cast<float>(config_.capacity);
    emitDebt_ += rate * dt;
    while (emitDebt_ >= 1.0f) {
        emitDebt_ -= 1.0f;
        if (particles_.size() < static_cast<size_t>(config_.capacity)) {
            emitOne();
        }
    }
    elapsed_ += dt;
    if (config_.duration >= 0 && elapsed_ >= config_.duration) {
        emitting_ = false;
    }
}

void ParticleEmitter::emitOne() {
    Particle p;
    p.life = std::max(0.001f, config_.life + config_.lifeSpread * spread());
    p.position = {config_.area.x * spread(), config_.area.y * spread()};
    float angle =
        (config_.angle + config_.angleSpread * spread()) * std::numbers::pi_v<float> / 180;
    float speed = config_.speed + config_.speedSpread * spread();
    p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
    p.size = std::max(0.0f, config_.startSize + config_.startSizeSpread * spread());
    float endSize = config_.endSize < 0 ? p.size : config_.endSize;
    p.sizeDelta = (endSize - p.size) / p.life;
    p.spin = config_.startSpin;
    p.spinDelta = (config_.endSpin - config_.startSpin) / p.life;
    for (int c = 0; c < 4; ++c) {
        p.color[c] = std::clamp(config_.start[c] + config_.startSpread[c] * spread(), 0.0f, 1.0f);
        p.colorDelta[c] = (config_.end[c] - p.color[c]) / p.life;
    }
    particles_.push_back(p);
}

}  // namespace engine
