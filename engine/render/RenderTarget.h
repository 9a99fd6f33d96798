#pragma once

#include <cstdint>
#include <memory>

#include "engine/platform/GlFunctions.h"
#include "engine/platform/Window.h"

namespace engine {

// An offscreen picture to draw into: a colour texture plus a depth24/stencil8 buffer, so that
// clipping works inside it too. Made by Renderer::createTarget; must be destroyed before the
// renderer and its window. Its content is premultiplied.
class RenderTarget {
  public:
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    PixelSize size() const { return size_; }
    uint32_t colorTexture() const { return texture_; }
    uint32_t framebuffer() const { return fbo_; }

  private:
    friend class Renderer;
    RenderTarget() = default;
    static std::unique_ptr<RenderTarget> create(std::shared_ptr<const GlFunctions> gl,
                                                PixelSize size);

    std::shared_ptr<const GlFunctions> gl_;
    PixelSize size_;
    uint32_t texture_ = 0;
    uint32_t fbo_ = 0;
    uint32_t depthStencil_ = 0;
};

}  // namespace engine
