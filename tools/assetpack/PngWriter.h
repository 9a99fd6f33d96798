#pragma once

#include <optional>
#include <string>

#include "engine/image/Image.h"

namespace assetpack {

// A picture of the pack as PNG, packed tight (every row filter tried, the strongest
// compression): the pack is written once and downloaded by every player, so size matters
// more than speed here (the runtime's own writer, made for screenshots, is the reverse).
std::optional<std::string> encodePackPng(const engine::Image& image);

}  // namespace assetpack
