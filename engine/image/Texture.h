#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/Geometry.h"
#include "engine/image/Image.h"

namespace engine {

// A picture the renderer can draw. The CPU pixels stay until the renderer has uploaded them;
// headless runs never upload, so sizes and pixels are always known.
class Texture {
  public:
    Texture(std::string name, Image image);

    const std::string& name() const { return name_; }
    int pixelsWide() const { return width_; }
    int pixelsHigh() const { return height_; }
    // Every pixel has full alpha, as known when the picture was decoded.
    bool opaque() const { return opaque_; }
    // One texture pixel is one design point.
    Size contentSize() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }

    // The CPU copy, or nullptr after releasePixels().
    const Image* pixels() const { return pixels_ ? &*pixels_ : nullptr; }
    void releasePixels() { pixels_.reset(); }
    // The CPU copy, handed over (as by releasePixels()).
    std::optional<Image> takePixels() {
        std::optional<Image> out = std::move(pixels_);
        pixels_.reset();
        return out;
    }

    // The renderer's handle: a slot and that slot's generation when the upload was made, so a
    // handle kept past its slot's reuse names nothing. Generation 0 until uploaded. Owned by
    // the renderer.
    struct GpuHandle {
        uint32_t slot = 0;
        uint32_t generation = 0;
        bool uploaded() const { return generation != 0; }
    };
    GpuHandle gpuHandle;
    // Uploaded to one of the renderer's shared pages, which stay open whatever they hold:
    // keeping the upload costs the driver nothing of its own. Set by the renderer.
    bool onSharedPage = false;
    // Made from something the game still has (an asset file read by the texture cache, a
    // label's text), so it can be made again: a renderer may let its CPU copy go once
    // uploaded (Renderer::setReleasesPixels).
    bool remakeable = false;
    // A rendered text's laid-out box, in points (its pixels may be cut at the largest picture).
    Size textBox;
    // A rendered text's picture holds only the part of its pixels with ink in it (and a ring
    // of blank round that): `textPart`, in pixels from the top left of the whole text's
    // `textPixels`. Zero sizes for other pictures.
    Size textPixels;
    Rect textPart;

  private:
    std::string name_;
    int width_ = 0;
    int height_ = 0;
    bool opaque_ = false;
    std::optional<Image> pixels_;
};

}  // namespace engine
