#pragma once

#include <optional>
#include <string>

#include "engine/base/Value.h"

namespace assetpack {

// The settings of the game's particle effects, in the particle-editor plist form (see
// engine/particles/ParticleFormat.h), by pack path; nothing for a path the generator has no
// effect for. The tap burst names the star picture next to it, the chapter card's burst names
// it by its asset path, and the fever carries its soft petal inside the file (the picture it
// names is not in the pack).
std::optional<engine::Value> particleFile(const std::string& path);

// The picture the particle files name as their texture.
inline constexpr const char* kParticleTexture = "main/particle_star.png";

}  // namespace assetpack
