/*
 * Turns particle settings from a dictionary into a ParticleConfig, then runs the particles those
 * settings describe. A file goes through load(), which has fromDictionary() choose one of two key
 * layouts and read it through Reader; Reader brings numbers into range and collects the names of
 * the keys it mended for one log line. An emitter shares the finished config read-only and keeps
 * its own particles, emission debt and clock. Each step() first ages and moves the living
 * particles, then emits new ones into the free room. emitOne() draws a particle's start and end
 * values once and stores rates of change, so step() needs no further random numbers for it.
 */
#include "engine/particles/ParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <set>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Plist.h"
#include "engine/base/Random.h"
#include "engine/base/StringFormat.h"

namespace engine {
namespace {

// Default bound on either side of zero for numbers that have no tighter range of their own.
constexpr double kMaxMagnitude = 1e6;
constexpr double kMaxLife = 3600;
// The widest size a file may state without being mended. The smaller ParticleConfig::kMaxSide is
// applied later, when particles are emitted.
constexpr double kMaxSize = 4096;

// A uniform value in [-1, 1].
float spread() {
    return static_cast<float>(Random::next32()) / 4294967295.0f * 2.0f - 1.0f;
}

// GL's blend factors (ZERO, ONE, the colour and alpha factors, SRC_ALPHA_SATURATE).
bool blendFactor(double v, bool source) {
    // The value arrives as a float from the file, so the floor test refuses fractions: 770 passes,
    // 770.5 does not. 0x0308 is accepted for the source only.
    return v == 0 || v == 1 || (v >= 0x0300 && v <= 0x0307 && v == std::floor(v)) ||
           (source && v == 0x0308);
}

// Reads numbers from a particle file's dictionary, bringing each into its range and noting
// every key it had to mend.
class Reader {
  public:
    // Keeps a reference to the dictionary, which must outlive the reader. The list may be null,
    // and then nothing is noted.
    Reader(const ValueMap& d, std::vector<std::string>* mended) : d_(d), mended_(mended) {}

    bool has(const char* key) const { return d_.find(key) != d_.end(); }

    // The key's number within [lo, hi]; `fallback` when absent or not a finite number.
    float number(const char* key, float fallback, double lo = -kMaxMagnitude,
                 double hi = kMaxMagnitude) {
        // An absent key gives the fallback silently; an unreadable one gives it too, but raw() has
        // noted the key by then. The fallback itself is not checked against the range.
        std::optional<double> v = raw(key);
        if (!v) {
            return fallback;
        }
        // With a range of 0 to 1, a value of 1.5 becomes 1 and the key is noted.
        if (*v < lo || *v > hi) {
            mend(key);
            return static_cast<float>(std::clamp(*v, lo, hi));
        }
        return static_cast<float>(*v);
    }
    // A spread: its sign does not matter.
    float spreadOf(const char* key, float fallback, double hi = kMaxMagnitude) {
        // The range is made symmetrical so that a negative spread is not counted as mended: -20
        // reads as 20 with nothing noted, while -5000 under a limit of 4096 becomes 4096 and is
        // noted.
        return std::fabs(number(key, fallback, -hi, hi));
    }
    // A count, clamped before it becomes an integer.
    int count(const char* key, int fallback, int lo, int hi) {
        // number() has clamped the value to lo..hi before the rounding, so the cast to int cannot
        // overflow; 99.6 becomes 100.
        return static_cast<int>(std::lround(number(key, static_cast<float>(fallback), lo, hi)));
    }
    std::string text(const char* key) {
        auto it = d_.find(key);
        if (it == d_.end()) {
            return {};
        }
        // A value of another type is noted and read as empty, the same result as an absent key.
        if (it->second.type() != Value::Type::String) {
            mend(key);
            return {};
        }
        return it->second.asString();
    }
    bool flag(const char* key, bool fallback) {
        auto it = d_.find(key);
        return it == d_.end() ? fallback : it->second.asBool();
    }
    void mend(const char* key) {
        if (mended_) {
            mended_->push_back(key);
        }
    }

  private:
    // The key's value as a finite number; nothing when absent, and nothing (noted) when it is
    // not a number at all.
    std::optional<double> raw(const char* key) {
        auto it = d_.find(key);
        if (it == d_.end()) {
            return std::nullopt;
        }
        const Value& value = it->second;
        double v = 0;
        switch (value.type()) {
            case Value::Type::Integer:
            case Value::Type::Real:
            case Value::Type::Boolean:
                v = value.asDouble();
                break;
            case Value::Type::String: {
                const std::string& t = value.asString();
                char* end = nullptr;
                v = std::strtod(t.c_str(), &end);
                // Numbers written as text count only when strtod used the whole string: "12.5" is
                // read, "12px" is refused. The empty string needs its own test, because there the
                // end pointer equals the start and the length test alone would pass.
                if (t.empty() || end != t.c_str() + t.size()) {
                    mend(key);
                    return std::nullopt;
                }
                break;
            }
            default:
                mend(key);
                return std::nullopt;
        }
        // strtod also accepts words such as "inf" and "nan", and a NaN would slip through the
        // range comparisons in number(), so such values are stopped here.
        if (!std::isfinite(v)) {
            mend(key);
            return std::nullopt;
        }
        return v;
    }

    const ValueMap& d_;
    std::vector<std::string>* mended_;
};

// Keys only the particle-editor form has.
bool editorForm(const Reader& r) {
    // One of these keys is enough. Keys that both forms use, such as "duration", "angle" and
    // "speed", cannot tell them apart and must stay out of this list.
    for (const char* key :
         {"maxParticles", "emitterType", "particleLifespan", "textureFileName", "textureImageData",
          "startParticleSize", "sourcePositionx", "gravityx", "startColorRed", "blendFuncSource"}) {
        if (r.has(key)) {
            return true;
        }
    }
    return false;
}

// Fills the config from the editor's keys. It sets no emission rate; step() derives one from
// capacity and life when the rate is not above zero.
void readEditorForm(Reader& r, ParticleConfig& c) {
    c.capacity = r.count("maxParticles", c.capacity, 0, ParticleConfig::kMaxCapacity);
    const float duration = r.number("duration", c.duration);
    c.duration = duration < 0 ? -1 : duration;  // any negative duration emits until stopped
    const float type = r.number("emitterType", 0);
    // An unknown type is noted and treated as gravity mode, since only exactly 1 selects radial.
    if (type != 0 && type != 1) {
        r.mend("emitterType");
    }
    c.mode = type == 1 ? ParticleConfig::Mode::Radial : ParticleConfig::Mode::Gravity;
    c.life = r.number("particleLifespan", c.life, 0, kMaxLife);
    c.lifeSpread = r.spreadOf("particleLifespanVariance", 0, kMaxLife);
    c.angle = r.number("angle", c.angle);
    c.angleSpread = r.spreadOf("angleVariance", c.angleSpread);
    c.position = {r.number("sourcePositionx", 0), r.number("sourcePositiony", 0)};
    c.area = {r.spreadOf("sourcePositionVariancex", 0), r.spreadOf("sourcePositionVariancey", 0)};

    c.speed = r.number("speed", c.speed);
    c.speedSpread = r.spreadOf("speedVariance", 0);
    c.gravity = {r.number("gravityx", 0), r.number("gravityy", 0)};
    c.radialAccel = r.number("radialAcceleration", 0);
    c.radialAccelSpread = r.spreadOf("radialAccelVariance", 0);
    c.tangentialAccel = r.number("tangentialAcceleration", 0);
    c.tangentialAccelSpread = r.spreadOf("tangentialAccelVariance", 0);

    // Particles start at the "max" radius and travel to the "min" one, so a file with maxRadius
    // 100 and minRadius 0 draws inwards.
    c.startRadius = r.number("maxRadius", 0, 0, kMaxMagnitude);
    c.startRadiusSpread = r.spreadOf("maxRadiusVariance", 0);
    c.endRadius = r.number("minRadius", 0, 0, kMaxMagnitude);
    c.endRadiusSpread = r.spreadOf("minRadiusVariance", 0);
    c.turnRate = r.number("rotatePerSecond", 0);
    c.turnRateSpread = r.spreadOf("rotatePerSecondVariance", 0);

    c.startSize = r.number("startParticleSize", c.startSize, 0, kMaxSize);
    c.startSizeSpread = r.spreadOf("startParticleSizeVariance", 0, kMaxSize);
    // Negative sizes are let through the range check because they carry a meaning: -5 is not
    // mended, it becomes the -1 marker below.
    const float finish = r.number("finishParticleSize", c.endSize, -kMaxSize, kMaxSize);
    c.endSize = finish < 0 ? -1 : finish;  // -1: the particle keeps its start size
    c.endSizeSpread = r.spreadOf("finishParticleSizeVariance", 0, kMaxSize);
    c.startSpin = r.number("rotationStart", 0);
    c.startSpinSpread = r.spreadOf("rotationStartVariance", 0);
    c.endSpin = r.number("rotationEnd", 0);
    c.endSpinSpread = r.spreadOf("rotationEndVariance", 0);

    static const char* const channels[4] = {"Red", "Green", "Blue", "Alpha"};
    for (int i = 0; i < 4; ++i) {
        const std::string ch = channels[i];
        // The key is joined from two parts, for example "startColorRed". The temporary string
        // lives until the call returns, and mend() stores its own copy.
        c.start[i] = r.number(("startColor" + ch).c_str(), c.start[i], 0, 1);
        c.startSpread[i] = r.spreadOf(("startColorVariance" + ch).c_str(), 0, 1);
        c.end[i] = r.number(("finishColor" + ch).c_str(), c.end[i], 0, 1);
        c.endSpread[i] = r.spreadOf(("finishColorVariance" + ch).c_str(), 0, 1);
    }

    const float src = r.number("blendFuncSource", 0x0302, 0, 0xffff);
    const float dst = r.number("blendFuncDestination", 0x0303, 0, 0xffff);
    // The two factors are taken together or not at all: one bad value leaves both at the config's
    // defaults.
    if (blendFactor(src, true) && blendFactor(dst, false)) {
        // ONE assumes premultiplied colours; ours are straight, so alpha scales them here.
        c.blendSource = src == 1 ? 0x0302 : static_cast<uint32_t>(src);
        c.blendDestination = static_cast<uint32_t>(dst);
    } else {
        // One key is noted; when both factors are bad it is the source.
        r.mend(blendFactor(src, true) ? "blendFuncDestination" : "blendFuncSource");
    }
    c.texture = r.text("textureFileName");
    c.textureData = r.text("textureImageData");
}

// Fills the config from the older keys. Unlike the editor form it reads a rate of its own, and its
// life, size and colour spreads are limited to zero and above, so a negative one becomes 0 and is
// noted instead of losing its sign.
void readOlderForm(Reader& r, ParticleConfig& c) {
    c.texture = r.text("texture");
    c.position = {r.number("positionX", 0), r.number("positionY", 0)};
    // Clamped as a real number first: a huge count must not overflow on its way to an int.
    c.capacity = r.count("capacity", c.capacity, 0, ParticleConfig::kMaxCapacity);
    const float duration = r.number("duration", c.duration);
    c.duration = duration < 0 ? -1 : duration;
    c.rate = r.number("rate", 0, 0, kMaxMagnitude);
    c.life = r.number("life", c.life, 0, kMaxLife);
    c.lifeSpread = r.number("lifeSpread", 0, 0, kMaxLife);
    c.speed = r.number("speed", c.speed);
    c.speedSpread = r.number("speedSpread", 0);
    c.angle = r.number("angle", c.angle);
    c.angleSpread = r.number("angleSpread", c.angleSpread);
    c.gravity = {r.number("gravityX", 0), r.number("gravityY", 0)};
    c.area = {r.number("areaX", 0), r.number("areaY", 0)};
    c.startSize = r.number("startSize", c.startSize, 0, kMaxSize);
    c.startSizeSpread = r.number("startSizeSpread", 0, 0, kMaxSize);
    const float endSize = r.number("endSize", c.endSize, -kMaxSize, kMaxSize);
    c.endSize = endSize < 0 ? -1 : endSize;
    c.startSpin = r.number("startSpin", 0);
    c.endSpin = r.number("endSpin", 0);
    static const char* const startKeys[4] = {"startR", "startG", "startB", "startA"};
    static const char* const spreadKeys[4] = {"startSpreadR", "startSpreadG", "startSpreadB",
                                              "startSpreadA"};
    static const char* const endKeys[4] = {"endR", "endG", "endB", "endA"};
    for (int i = 0; i < 4; ++i) {
        c.start[i] = r.number(startKeys[i], c.start[i], 0, 1);
        c.startSpread[i] = r.number(spreadKeys[i], 0, 0, 1);
        c.end[i] = r.number(endKeys[i], c.end[i], 0, 1);
    }
    // Only the destination factor changes; the source keeps the config's default.
    if (r.flag("additive", false)) {
        c.blendDestination = 1;  // GL_ONE
    }
    c.removeWhenDone = r.flag("removeWhenDone", true);
}

// "dir/" of "dir/file.plist", "" at the top.
std::string folderOf(const std::string& asset) {
    size_t slash = asset.rfind('/');
    // The slash is kept so that a file name can be appended directly: "fx/fire.plist" gives "fx/".
    return slash == std::string::npos ? std::string() : asset.substr(0, slash + 1);
}

// The texture a file names, as an asset name: next to the file first (where editors put
// it), then as written, then its bare file name next to the file (editors may write the
// path of the artist's machine). As written when none exists.
std::string resolveTexture(const std::string& file, const std::string& texture) {
    if (texture.empty()) {
        return texture;
    }
    const std::string folder = folderOf(file);
    size_t slash = texture.rfind('/');
    const std::string bare = slash == std::string::npos ? texture : texture.substr(slash + 1);
    // For "fx/fire.plist" naming "art/spark.png" the order is "fx/art/spark.png", "art/spark.png",
    // "fx/spark.png". A name ending in a slash has no bare part, so no candidate is accepted and
    // it is returned as written.
    for (const std::string& candidate : {folder + texture, texture, folder + bare}) {
        if (!bare.empty() && !FileUtils::fullPathForFilename(candidate).empty()) {
            return candidate;
        }
    }
    return texture;
}

}  // namespace

// The largest side a particle can reach at either end of its life, within 0 and kMaxSide. A
// negative end size means the start size is kept, so the start then stands for both ends.
float ParticleConfig::largestSide() const {
    const float start = startSize + startSizeSpread;
    const float finish = endSize < 0 ? start : endSize + endSizeSpread;
    return std::min(kMaxSide, std::max({0.0f, start, finish}));
}

// Lowers the particle count so that this many squares of the largest side stay within kMaxArea.
// The product is taken in double, so a large count cannot overflow an int. A side of zero leaves
// by the first return and never reaches the division. A positive capacity always yields at least
// one particle, and the result is never above the capacity asked for.
int ParticleConfig::boundedCapacity() const {
    const double side = largestSide();
    if (capacity <= 0 || side * side * capacity <= kMaxArea) {
        return std::max(0, capacity);
    }
    return std::max(1, static_cast<int>(kMaxArea / (side * side)));
}

ParticleConfig ParticleConfig::fromDictionary(const ValueMap& d, std::vector<std::string>* mended) {
    ParticleConfig c;
    Reader r(d, mended);
    if (editorForm(r)) {
        readEditorForm(r, c);
    } else {
        readOlderForm(r, c);
    }
    // Said with the mended keys; the emitter keeps to the bounds whatever its settings.
    const float widest = std::max(c.startSize + c.startSizeSpread, c.endSize + c.endSizeSpread);
    // Measured from the raw sizes, because largestSide() is already cut to kMaxSide and could
    // never exceed it. The sizes in the config stay as read; emitOne() applies the limit.
    if (widest > kMaxSide) {
        r.mend("particle side (at most 1024)");
    }
    if (c.boundedCapacity() < c.capacity) {
        r.mend("particle count (area on screen)");
    }
    return c;
}

// Reads a particle file by asset name; gives nothing, with a log line, when it is missing, cannot
// be parsed or has no dictionary at its root. Values out of range do not fail the load.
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
    std::vector<std::string> mended;
    ParticleConfig config = fromDictionary(result.root.asMap(), &mended);
    // Each runtime reads a file once, and a test may read it again: a mended file is
    // reported the first time only.
    static std::set<std::string> reported;
    // The name is inserted only when something was mended, and insert() reports true just the
    // first time.
    if (!mended.empty() && reported.insert(name).second) {
        std::string keys;
        constexpr size_t kListed = 8;
        for (size_t i = 0; i < mended.size() && i < kListed; ++i) {
            keys += (i ? ", " : "") + mended[i];
        }
        // With 11 mended keys the line lists eight and ends in "and 3 more".
        if (mended.size() > kListed) {
            keys += format(" and %zu more", mended.size() - kListed);
        }
        logWarning("particle file %s: values out of range mended (%s)", name.c_str(), keys.c_str());
    }
    config.file = name;
    // Done here and not in fromDictionary(), which does not know which file the settings came from
    // and so leaves the texture name as written.
    config.texture = resolveTexture(name, config.texture);
    return config;
}

ParticleEmitter::ParticleEmitter(ParticleConfig config)
    : ParticleEmitter(std::make_shared<const ParticleConfig>(std::move(config))) {}

// The config must not be null. capacity_ is computed from config_, so config_ has to be declared
// before it in the class. Reserving the bounded capacity up front means step(), which emits only
// into free room, does not make the store reallocate.
ParticleEmitter::ParticleEmitter(std::shared_ptr<const ParticleConfig> config)
    : config_(std::move(config)), capacity_(static_cast<size_t>(config_->boundedCapacity())) {
    particles_.reserve(capacity_);
}

// Starts the emission clock again. Particles still alive are kept and finish their lives beside
// the new ones.
void ParticleEmitter::restart() {
    elapsed_ = 0;
    emitDebt_ = 0;
    emitting_ = true;
}

void ParticleEmitter::step(float dt) {
    // Written as a negation so that a NaN is turned away together with zero and negative times.
    if (!(dt > 0)) {
        return;
    }
    const bool radial = config_->mode == ParticleConfig::Mode::Radial;
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.life) {
            p = particles_.back();  // order does not matter; keeps the store compact
            particles_.pop_back();
            // The index stays where it is, so the particle just moved into this slot gets its own
            // update in the same step.
            continue;
        }
        if (radial) {
            p.turn += p.turnDelta * dt;
            // Held at zero so that a shrinking radius cannot go negative and throw the particle
            // out on the opposite side.
            p.radius = std::max(0.0f, p.radius + p.radiusDelta * dt);
            p.position = p.centre + Vec2{std::cos(p.turn), std::sin(p.turn)} * p.radius;
        } else {
            // Radial acceleration pushes away from the emitter, tangential turns round it.
            Vec2 away;
            const float length = std::hypot(p.position.x, p.position.y);
            // A particle exactly on the emitter has no outward direction; the test keeps the
            // division from being by zero.
            if (length > 0) {
                away = p.position * (1.0f / length);
            }
            // The outward direction turned a quarter anticlockwise: (1, 0) gives (0, 1).
            const Vec2 round{-away.y, away.x};
            p.velocity +=
                (config_->gravity + away * p.radialAccel + round * p.tangentialAccel) * dt;
            // Uses the velocity just updated, so the order of these two statements affects the
            // path.
            p.position += p.velocity * dt;
        }
        p.size = std::max(0.0f, p.size + p.sizeDelta * dt);
        p.spin += p.spinDelta * dt;
        for (int c = 0; c < 4; ++c) {
            p.color[c] = std::clamp(p.color[c] + p.colorDelta[c] * dt, 0.0f, 1.0f);
        }
        ++i;
    }
    // Comes after the loop on purpose: once emission has stopped, living particles still move and
    // die out.
    if (!emitting_) {
        return;
    }
    const ParticleConfig& c = *config_;
    // Without a rate of its own, the emitter spreads its capacity over one lifetime: 100 particles
    // living 2 seconds give 50 a second. This uses the capacity as configured, while the room
    // below uses the bounded one.
    float rate = c.rate > 0   ? c.rate
                 : c.life > 0 ? static_cast<float>(c.capacity) / c.life
                              : static_cast<float>(c.capacity);
    emitDebt_ += rate * dt;
    if (emitDebt_ >= 1.0f) {
        // Whole particles due; those beyond the capacity are dropped, not queued.
        const float due = std::floor(emitDebt_);
        // The fraction is carried to the next step, so the rate holds on average: at 50 a second
        // and a step of 0.05, 2.5 are due, two are emitted and 0.5 remains.
        emitDebt_ -= due;
        const size_t room = capacity_ - particles_.size();
        // Compared as floats first, so a very large due count is never converted to an integer.
        const size_t n = due >= static_cast<float>(room) ? room : static_cast<size_t>(due);
        for (size_t k = 0; k < n; ++k) {
            emitOne();
        }
    }
    elapsed_ += dt;
    // Checked after emitting, so the step that reaches the duration still emits in full, and a
    // duration of 0 emits during one step. A negative duration never ends here.
    if (c.duration >= 0 && elapsed_ >= c.duration) {
        emitting_ = false;
    }
}

// Adds one particle with its random start values and the rates that carry it to its end values. It
// does not check for room; step() has done that. Positions are relative to the emitter, and the
// config's own position is not added here.
void ParticleEmitter::emitOne() {
    constexpr float kRadians = std::numbers::pi_v<float> / 180;
    const ParticleConfig& c = *config_;
    Particle p;
    // The floor keeps life above zero, because every rate below is divided by it.
    p.life = std::max(0.001f, c.life + c.lifeSpread * spread());
    p.position = {c.area.x * spread(), c.area.y * spread()};
    const float angle = (c.angle + c.angleSpread * spread()) * kRadians;
    if (c.mode == ParticleConfig::Mode::Radial) {
        p.centre = p.position;
        p.turn = angle;
        p.turnDelta = (c.turnRate + c.turnRateSpread * spread()) * kRadians;
        p.radius = std::max(0.0f, c.startRadius + c.startRadiusSpread * spread());
        const float endRadius = std::max(0.0f, c.endRadius + c.endRadiusSpread * spread());
        // From radius 100 to 20 over 4 seconds the rate is -20 a second.
        p.radiusDelta = (endRadius - p.radius) / p.life;
        p.position = p.centre + Vec2{std::cos(angle), std::sin(angle)} * p.radius;
    } else {
        const float speed = c.speed + c.speedSpread * spread();
        p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
        p.radialAccel = c.radialAccel + c.radialAccelSpread * spread();
        p.tangentialAccel = c.tangentialAccel + c.tangentialAccelSpread * spread();
    }
    constexpr float kSide = ParticleConfig::kMaxSide;
    p.size = std::clamp(c.startSize + c.startSizeSpread * spread(), 0.0f, kSide);
    // With no end size the particle's own random start size is reused, not the configured one, so
    // its rate comes out as exactly zero.
    const float endSize =
        c.endSize < 0 ? p.size : std::clamp(c.endSize + c.endSizeSpread * spread(), 0.0f, kSide);
    p.sizeDelta = (endSize - p.size) / p.life;
    // Spin is stored in the file's unit, unlike the angle and turn rate above, which are converted
    // to radians.
    p.spin = c.startSpin + c.startSpinSpread * spread();
    const float endSpin = c.endSpin + c.endSpinSpread * spread();
    p.spinDelta = (endSpin - p.spin) / p.life;
    for (int k = 0; k < 4; ++k) {
        // Both ends are clamped before the rate is taken, so the colour arrives at its end value
        // when life runs out: from 1 to 0 over 2 seconds is -0.5 a second.
        p.color[k] = std::clamp(c.start[k] + c.startSpread[k] * spread(), 0.0f, 1.0f);
        const float end = std::clamp(c.end[k] + c.endSpread[k] * spread(), 0.0f, 1.0f);
        p.colorDelta[k] = (end - p.color[k]) / p.life;
    }
    particles_.push_back(p);
}

}  // namespace engine
