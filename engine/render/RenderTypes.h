#pragma once

#include <cstdint>

#include "engine/base/Geometry.h"
#include "engine/image/Image.h"
#include "engine/platform/Window.h"

namespace engine {

// GL blend factors for the colour channels (GL enum values, as particle files carry them).
// Alpha always composites "over", so offscreen targets end up premultiplied.
struct BlendFunc {
    uint32_t src = 0x0302;  // GL_SRC_ALPHA
    uint32_t dst = 0x0303;  // GL_ONE_MINUS_SRC_ALPHA
    bool operator==(const BlendFunc&) const = default;

    // Pictures with straight alpha (everything decoded from files, rendered text).
    static constexpr BlendFunc alpha() { return {0x0302, 0x0303}; }
    // Premultiplied pictures (offscreen targets).
    static constexpr BlendFunc premultiplied() { return {1, 0x0303}; }
    static constexpr BlendFunc additive() { return {0x0302, 1}; }
    // Blending off: the picture replaces what is under it (opaque pictures at full opacity).
    static constexpr BlendFunc opaque() { return {1, 0}; }
};

// What part of the design plane a frame shows and on how many pixels.
struct FrameView {
    Rect visible;        // in design points, y up
    PixelSize viewport;  // pixels of the framebuffer it fills
};

// Counters of one frame, for benchmarks and tests.
struct RenderStats {
    int drawCalls = 0;
    int quads = 0;
    int textureUploads = 0;
    int clips = 0;
    int targets = 0;
    // Bytes of pixels handed to the driver by this frame's uploads.
    int64_t uploadBytes = 0;
    // Framebuffer pixels written: every clear, and each colour quad's covered area within the
    // framebuffer (stencil pictures excluded). A cheap estimate of the fill work.
    int64_t pixelsWritten = 0;
    // A digest of everything the frame sent: equal digests (with no upload in the frame)
    // mean the same picture.
    uint64_t signature = 0;
};

}  // namespace engine
