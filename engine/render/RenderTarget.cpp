/*
 * Makes a framebuffer with a colour texture and a renderbuffer for clipping, and deletes the three
 * together. create() checks the size against the driver's limits, then gives the new object the
 * function table before making any GL name, so that an early return leaves the cleanup to the
 * destructor. The framebuffer bound on entry is bound again on success and failure alike, while
 * the texture and renderbuffer bindings are left changed.
 */
#include "engine/render/RenderTarget.h"

#include <algorithm>

#include "engine/base/Log.h"

namespace engine {

std::unique_ptr<RenderTarget> RenderTarget::create(std::shared_ptr<const GlFunctions> table,
                                                   PixelSize size) {
    // Stays valid after the move below, because the table itself does not move and the target then
    // shares its ownership.
    const GlFunctions& gl = *table;
    // No larger than the driver takes a texture and a renderbuffer, nor than 8192 (a quarter
    // of a gigabyte of colour alone).
    GLint texture = 0;
    GLint renderbuffer = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    gl.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    // The tightest limit wins: with 16384 for textures and 4096 for renderbuffers, 5000 x 100 is
    // refused. A query that leaves its zero untouched refuses every size.
    const int largest = std::min({8192, static_cast<int>(texture), static_cast<int>(renderbuffer)});
    if (size.width <= 0 || size.height <= 0 || size.width > largest || size.height > largest) {
        logError("render: no %d x %d offscreen target (the largest is %d x %d)", size.width,
                 size.height, largest, largest);
        return nullptr;
    }
    std::unique_ptr<RenderTarget> t(new RenderTarget());
    t->gl_ = std::move(table);
    t->size_ = size;
    gl.GenTextures(1, &t->texture_);
    gl.BindTexture(GL_TEXTURE_2D, t->texture_);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GLES 2 samples sizes that are not powers of two only with clamping and without mipmaps.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width, size.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  nullptr);

    GLint previous = 0;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    gl.GenFramebuffers(1, &t->fbo_);
    gl.BindFramebuffer(GL_FRAMEBUFFER, t->fbo_);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture_, 0);

    // Packed depth/stencil is core on desktop GL and an extension everywhere on GLES 2; a bare
    // stencil buffer is enough for clipping when it is missing.
    gl.GenRenderbuffers(1, &t->depthStencil_);
    gl.BindRenderbuffer(GL_RENDERBUFFER, t->depthStencil_);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size.width, size.height);
    bool packed = gl.GetError() == GL_NO_ERROR;
    if (packed) {
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                   t->depthStencil_);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                   t->depthStencil_);
    }
    // Also reached when the storage was accepted but the combination is incomplete. Depth is
    // detached first, since the same renderbuffer is then given stencil-only storage.
    if (!packed || gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, size.width, size.height);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                   t->depthStencil_);
    }
    // Read before rebinding, as the check concerns whichever framebuffer is bound.
    GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        logError("render: offscreen target %d x %d is incomplete (0x%x)", size.width, size.height,
                 status);
        return nullptr;
    }
    return t;
}

RenderTarget::~RenderTarget() {
    if (gl_ == nullptr) {
        return;
    }
    // GL ignores the name 0, so a partly built target can pass through here too.
    gl_->DeleteFramebuffers(1, &fbo_);
    gl_->DeleteRenderbuffers(1, &depthStencil_);
    gl_->DeleteTextures(1, &texture_);
}

}  // namespace engine
