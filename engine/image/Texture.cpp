/*
 * Copies size and opacity out of the image before moving it, so they stay known once the pixels
 * are released.
 */
#include "engine/image/Texture.h"

#include <cassert>

namespace engine {

Texture::Texture(std::string name, Image image)
    : name_(std::move(name)), width_(image.width), height_(image.height), opaque_(image.opaque) {
    assert(image.rgba.size() == static_cast<size_t>(image.width) * image.height * 4 &&
           "a texture's image must hold width * height * 4 bytes");
    pixels_ = std::move(image);
}

}  // namespace engine
