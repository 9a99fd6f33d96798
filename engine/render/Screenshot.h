#pragma once

#include <string>

#include "engine/render/Renderer.h"

namespace engine {

// Reads back what the renderer has drawn into the current framebuffer so far and writes it
// as a quickly compressed PNG. False and one log line on failure.
bool saveScreenshot(Renderer& renderer, const std::string& path);

}  // namespace engine
