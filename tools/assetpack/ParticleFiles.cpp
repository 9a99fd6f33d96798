#include "tools/assetpack/ParticleFiles.h"

namespace assetpack {
namespace {

using engine::Value;
using engine::ValueMap;

ValueMap colours(double r, double g, double b, double er, double eg, double eb) {
    return {{"startR", Value(r)},         {"startG", Value(g)},        {"startB", Value(b)},
            {"startA", Value(1.0)},       {"endR", Value(er)},         {"endG", Value(eg)},
            {"endB", Value(eb)},          {"endA", Value(0.0)},        {"startSpreadR", Value(0.1)},
            {"startSpreadG", Value(0.1)}, {"startSpreadB", Value(0.1)}};
}

}  // namespace

std::optional<Value> particleFile(const std::string& path) {
    ValueMap d;
    if (path == "main/particle_texture_esa.plist") {
        // The burst where a temptation was tapped: a short pop of warm sparks.
        d = colours(1.0, 0.85, 0.3, 1.0, 0.4, 0.6);
        d["texture"] = Value(kParticleTexture);
        d["capacity"] = Value(40);
        d["duration"] = Value(0.12);
        d["rate"] = Value(300.0);
        d["life"] = Value(0.6);
        d["lifeSpread"] = Value(0.2);
        d["speed"] = Value(240.0);
        d["speedSpread"] = Value(80.0);
        d["angle"] = Value(90.0);
        d["angleSpread"] = Value(180.0);
        d["gravityY"] = Value(-400.0);
        d["startSize"] = Value(28.0);
        d["startSizeSpread"] = Value(8.0);
        d["endSize"] = Value(6.0);
        d["endSpin"] = Value(180.0);
        d["additive"] = Value(true);
    } else if (path == "main/particle_texture_fever.plist") {
        // The fever: petals drifting down over the whole width of the screen for four
        // seconds.
        d = colours(1.0, 0.55, 0.75, 1.0, 1.0, 1.0);
        d["positionX"] = Value(384.0);  // the top edge of the design area, centred
        d["positionY"] = Value(1024.0);
        d["capacity"] = Value(160);
        d["duration"] = Value(4.0);
        d["rate"] = Value(40.0);
        d["life"] = Value(3.0);
        d["lifeSpread"] = Value(0.5);
        d["speed"] = Value(160.0);
        d["speedSpread"] = Value(40.0);
        d["angle"] = Value(270.0);
        d["angleSpread"] = Value(15.0);
        d["areaX"] = Value(384.0);
        d["areaY"] = Value(20.0);
        d["startSize"] = Value(22.0);
        d["startSizeSpread"] = Value(6.0);
        d["endSize"] = Value(12.0);
        d["startSpin"] = Value(0.0);
        d["endSpin"] = Value(360.0);
    } else if (path == "debut/particle_texture.plist") {
        // The chapter card's arrival: a ring of gold and white stars.
        d = colours(1.0, 0.95, 0.6, 1.0, 1.0, 1.0);
        d["texture"] = Value(kParticleTexture);
        d["capacity"] = Value(70);
        d["duration"] = Value(0.3);
        d["rate"] = Value(230.0);
        d["life"] = Value(1.2);
        d["lifeSpread"] = Value(0.3);
        d["speed"] = Value(320.0);
        d["speedSpread"] = Value(100.0);
        d["angle"] = Value(90.0);
        d["angleSpread"] = Value(180.0);
        d["gravityY"] = Value(-250.0);
        d["startSize"] = Value(30.0);
        d["startSizeSpread"] = Value(10.0);
        d["endSize"] = Value(4.0);
        d["additive"] = Value(true);
    } else {
        return std::nullopt;
    }
    d["removeWhenDone"] = Value(true);
    return Value(std::move(d));
}

}  // namespace assetpack
