/*
 * Encodes the renderer's pixels as a PNG, passing on the writer's result.
 */
#include "engine/render/Screenshot.h"

#include "engine/image/Image.h"

namespace engine {

bool saveScreenshot(Renderer& renderer, const std::string& path) {
    return writePng(path, renderer.readPixels());
}

}  // namespace engine
