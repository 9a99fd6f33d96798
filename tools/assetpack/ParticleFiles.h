#pragma once

#include <optional>
#include <string>

#include "engine/base/Value.h"

namespace assetpack {

// The settings of the game's particle effects, in the runtime's particle file format, by
// pack path; nothing for a path the generator has no effect for.
std::optional<engine::Value> particleFile(const std::string& path);

// The picture the particle files name as their texture.
inline constexpr const char* kParticleTexture = "main/particle_star.png";

}  // namespace assetpack
