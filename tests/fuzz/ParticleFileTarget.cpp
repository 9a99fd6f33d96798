// A particle file from elsewhere (an editor's, damaged or hostile): the game builds the
// particle system from it and runs it. Whatever the file says, the system stays within its
// particle limit, every particle it draws is a finite square, and it always has a picture;
// a file refused says why.

#include <cmath>
#include <string>

#include "engine/base/Plist.h"
#include "engine/image/TextureCache.h"
#include "engine/particles/EmbeddedPicture.h"
#include "engine/particles/ParticleEmitter.h"
#include "engine/particles/ParticleNode.h"
#include "tests/fuzz/FuzzTargets.h"

namespace fuzz {
namespace {

constexpr const char* kName = "particles";
constexpr const char* kFile = "fuzz/particles.plist";
constexpr int kMaxRejectionLines = 2;
// Mended values, a missing picture and an embedded one that does not decode: one line each.
constexpr int kMaxAcceptedLines = 3;
constexpr int kFrames = 150;

void check(bool holds, const std::string& what) {
    if (!holds) {
        violation(kName, what);
    }
}

Verdict run(std::string_view bytes) {
    resetCase();
    writeFile(fixturePath() + kFile, bytes);
    resetCaseLog();

    auto system = engine::createParticleSystem(std::string(kFile));
    if (!system) {
        check(caseLogLines() >= 1, "a particle file was refused without a log line");
        check(caseLogLines() <= kMaxRejectionLines,
              "one refused particle file logged " + std::to_string(caseLogLines()) + " lines");
        checkNothingWrittenOutside(kName);
        return Verdict::Rejected;
    }
    engine::ParticleSource* source = system->source();
    check(source != nullptr && source->texture() != nullptr, "a particle system without a picture");
    for (int frame = 0; frame < kFrames; ++frame) {
        // Now and then a long frame, as after a stall.
        source->step(frame % 50 == 49 ? 2.0f : 1.0f / 60);
        const size_t n = source->quadCount();
        check(n <= static_cast<size_t>(engine::ParticleConfig::kMaxCapacity),
              std::to_string(n) + " particles alive");
        for (size_t i = 0; i < n; ++i) {
            const auto q = source->quad(i);
            check(std::isfinite(q.position.x) && std::isfinite(q.position.y) &&
                      std::isfinite(q.size) && q.size >= 0 && std::isfinite(q.rotation),
                  "a particle that is not a finite square");
        }
    }
    check(caseLogLines() <= kMaxAcceptedLines, "one particle file logged " +
                                                   std::to_string(caseLogLines()) +
                                                   " lines: " + firstCaseLogLine());
    system.reset();
    // Embedded pictures decoded by earlier cases would pile up.
    engine::TextureCache::shared().removeUnused();
    checkNothingWrittenOutside(kName);
    return Verdict::Accepted;
}

std::vector<std::string> seeds() {
    using engine::Value;
    std::vector<std::string> files;
    for (const char* path :
         {"/main/particle_texture_esa.plist", "/main/particle_texture_fever.plist",
          "/debut/particle_texture.plist"}) {
        files.push_back(readFile(std::string(SORVEL_ASSET_DIR) + path));
    }
    // A radial emitter with its picture inside, compressed with zlib.
    engine::Image dot{4, 4, std::vector<uint8_t>(4 * 4 * 4, 255)};
    files.push_back(engine::Plist::toXml(Value(engine::ValueMap{
        {"emitterType", Value(1)},
        {"maxParticles", Value(200)},
        {"duration", Value(-1)},
        {"particleLifespan", Value(2.0)},
        {"angleVariance", Value(180.0)},
        {"maxRadius", Value(80.0)},
        {"minRadius", Value(10.0)},
        {"rotatePerSecond", Value(120.0)},
        {"rotatePerSecondVariance", Value(30.0)},
        {"startParticleSize", Value(12.0)},
        {"finishParticleSize", Value(-1.0)},
        {"tangentialAcceleration", Value(50.0)},
        {"textureFileName", Value("dot.png")},
        {"textureImageData", Value(engine::encodeEmbeddedPicture(
                                 *engine::encodePng(dot), engine::EmbeddedCompression::Zlib))},
    })));
    // Our older form.
    files.push_back(engine::Plist::toXml(Value(engine::ValueMap{
        {"capacity", Value(50)},
        {"rate", Value(100.0)},
        {"life", Value(1.0)},
        {"speed", Value(200.0)},
        {"gravityY", Value(-300.0)},
        {"additive", Value(true)},
    })));
    return files;
}

}  // namespace

Target particleFileTarget() {
    return {kName, Grammar::Xml, &seeds, &run, 64 * 1024};
}

}  // namespace fuzz
