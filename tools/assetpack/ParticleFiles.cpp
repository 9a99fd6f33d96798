#include "tools/assetpack/ParticleFiles.h"

#include <algorithm>
#include <cmath>

#include "engine/image/Image.h"
#include "engine/particles/EmbeddedPicture.h"

namespace assetpack {
namespace {

using engine::Value;
using engine::ValueMap;

constexpr int kBlendSrcAlpha = 0x0302;
constexpr int kBlendOneMinusSrcAlpha = 0x0303;
constexpr int kBlendOne = 1;

// Every key of the form, at the values an editor writes for a new gravity emitter.
ValueMap editorDefaults() {
    ValueMap d;
    for (const char* key : {"angle",
                            "angleVariance",
                            "duration",
                            "emitterType",
                            "gravityx",
                            "gravityy",
                            "maxRadius",
                            "maxRadiusVariance",
                            "minRadius",
                            "minRadiusVariance",
                            "particleLifespan",
                            "particleLifespanVariance",
                            "radialAccelVariance",
                            "radialAcceleration",
                            "rotatePerSecond",
                            "rotatePerSecondVariance",
                            "rotationEnd",
                            "rotationEndVariance",
                            "rotationStart",
                            "rotationStartVariance",
                            "sourcePositionVariancex",
                            "sourcePositionVariancey",
                            "sourcePositionx",
                            "sourcePositiony",
                            "speed",
                            "speedVariance",
                            "startParticleSizeVariance",
                            "finishParticleSizeVariance",
                            "tangentialAccelVariance",
                            "tangentialAcceleration"}) {
        d[key] = Value(0.0);
    }
    for (const char* channel : {"Red", "Green", "Blue", "Alpha"}) {
        d[std::string("startColor") + channel] = Value(1.0);
        d[std::string("startColorVariance") + channel] = Value(0.0);
        d[std::string("finishColor") + channel] = Value(1.0);
        d[std::string("finishColorVariance") + channel] = Value(0.0);
    }
    d["blendFuncSource"] = Value(kBlendSrcAlpha);
    d["blendFuncDestination"] = Value(kBlendOneMinusSrcAlpha);
    d["textureFileName"] = Value("");
    return d;
}

void colours(ValueMap& d, double r, double g, double b, double er, double eg, double eb) {
    d["startColorRed"] = Value(r);
    d["startColorGreen"] = Value(g);
    d["startColorBlue"] = Value(b);
    d["startColorAlpha"] = Value(1.0);
    d["startColorVarianceRed"] = Value(0.1);
    d["startColorVarianceGreen"] = Value(0.1);
    d["startColorVarianceBlue"] = Value(0.1);
    d["finishColorRed"] = Value(er);
    d["finishColorGreen"] = Value(eg);
    d["finishColorBlue"] = Value(eb);
    d["finishColorAlpha"] = Value(0.0);
}

// A 32 x 32 white dot whose alpha falls off towards the rim, as a PNG file.
std::string softDotPng() {
    constexpr int kSide = 32;
    engine::Image image{kSide, kSide, std::vector<uint8_t>(kSide * kSide * 4, 255)};
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            float dx = (x + 0.5f) / kSide * 2 - 1;
            float dy = (y + 0.5f) / kSide * 2 - 1;
            float alpha = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            image.rgba[(y * kSide + x) * 4 + 3] = static_cast<uint8_t>(std::lround(alpha * 255));
        }
    }
    return engine::encodePng(image).value_or("");
}

}  // namespace

std::optional<Value> particleFile(const std::string& path) {
    ValueMap d = editorDefaults();
    if (path == "main/particle_texture_esa.plist") {
        // The burst where a temptation was tapped: a short pop of warm sparks. The star
        // picture lies next to the file, as an editor saves it.
        colours(d, 1.0, 0.85, 0.3, 1.0, 0.4, 0.6);
        d["textureFileName"] = Value("particle_star.png");
        d["maxParticles"] = Value(180);  // 180 / 0.6 s: 300 a second, 36 in the burst
        d["duration"] = Value(0.12);
        d["particleLifespan"] = Value(0.6);
        d["particleLifespanVariance"] = Value(0.2);
        d["speed"] = Value(240.0);
        d["speedVariance"] = Value(80.0);
        d["angle"] = Value(90.0);
        d["angleVariance"] = Value(180.0);
        d["gravityy"] = Value(-400.0);
        d["startParticleSize"] = Value(28.0);
        d["startParticleSizeVariance"] = Value(8.0);
        d["finishParticleSize"] = Value(6.0);
        d["rotationEnd"] = Value(180.0);
        d["blendFuncDestination"] = Value(kBlendOne);
    } else if (path == "main/particle_texture_fever.plist") {
        // The fever: petals drifting down over the whole width of the screen for four
        // seconds. The petal travels inside the file.
        colours(d, 1.0, 0.55, 0.75, 1.0, 1.0, 1.0);
        d["textureFileName"] = Value("particle_petal.png");
        d["textureImageData"] =
            Value(engine::encodeEmbeddedPicture(softDotPng(), engine::EmbeddedCompression::Gzip));
        d["sourcePositionx"] = Value(384.0);  // the top edge of the design area, centred
        d["sourcePositiony"] = Value(1024.0);
        d["sourcePositionVariancex"] = Value(384.0);
        d["sourcePositionVariancey"] = Value(20.0);
        // The editor's rate is maxParticles / lifespan: 120 / 3 s gives 40 a second.
        d["maxParticles"] = Value(120);
        d["duration"] = Value(4.0);
        d["particleLifespan"] = Value(3.0);
        d["particleLifespanVariance"] = Value(0.5);
        d["speed"] = Value(160.0);
        d["speedVariance"] = Value(40.0);
        d["angle"] = Value(270.0);
        d["angleVariance"] = Value(15.0);
        d["startParticleSize"] = Value(22.0);
        d["startParticleSizeVariance"] = Value(6.0);
        d["finishParticleSize"] = Value(12.0);
        d["rotationEnd"] = Value(360.0);
    } else if (path == "debut/particle_texture.plist") {
        // The chapter card's arrival: a ring of gold and white stars. The star is named by
        // its asset path.
        colours(d, 1.0, 0.95, 0.6, 1.0, 1.0, 1.0);
        d["textureFileName"] = Value(kParticleTexture);
        d["maxParticles"] = Value(276);  // 276 / 1.2 s: 230 a second, 69 in the burst
        d["duration"] = Value(0.3);
        d["particleLifespan"] = Value(1.2);
        d["particleLifespanVariance"] = Value(0.3);
        d["speed"] = Value(320.0);
        d["speedVariance"] = Value(100.0);
        d["angle"] = Value(90.0);
        d["angleVariance"] = Value(180.0);
        d["gravityy"] = Value(-250.0);
        d["startParticleSize"] = Value(30.0);
        d["startParticleSizeVariance"] = Value(10.0);
        d["finishParticleSize"] = Value(4.0);
        d["blendFuncDestination"] = Value(kBlendOne);
    } else {
        return std::nullopt;
    }
    return Value(std::move(d));
}

}  // namespace assetpack
