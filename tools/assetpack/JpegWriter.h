#pragma once

#include <optional>
#include <string>

#include "engine/image/Image.h"

namespace assetpack {

// Baseline JPEG bytes of an image (alpha dropped), or nothing when the encoder fails.
std::optional<std::string> encodeJpeg(const engine::Image& image, int quality);

}  // namespace assetpack
