#pragma once

// Our GL calls go through this table, filled from SDL_GL_GetProcAddress, so one binary runs on
// a GLES 2.0, a GL 2.1 or a GL 3.3 core context without linking any GL library. Only the
// GLES 2.0 subset is used; the prototypes in the GLES headers give the pointer types.
#include <SDL2/SDL_opengles2.h>

#ifndef GL_DEPTH24_STENCIL8
#define GL_DEPTH24_STENCIL8 0x88F0
#endif

namespace engine {

#define SORVEL_GL_FUNCTIONS(X)                                                                     \
    X(ActiveTexture)                                                                               \
    X(AttachShader)                                                                                \
    X(BindAttribLocation) X(BindBuffer) X(BindFramebuffer) X(BindRenderbuffer) X(BindTexture)      \
        X(BlendFuncSeparate) X(BufferData) X(BufferSubData) X(CheckFramebufferStatus) X(Clear)     \
            X(ClearColor) X(ClearStencil) X(ColorMask) X(CompileShader) X(CreateProgram)           \
                X(CreateShader) X(DeleteBuffers) X(DeleteFramebuffers) X(DeleteProgram)            \
                    X(DeleteRenderbuffers) X(DeleteShader) X(DeleteTextures) X(Disable)            \
                        X(DisableVertexAttribArray) X(DrawElements) X(Enable)                      \
                            X(EnableVertexAttribArray) X(Finish) X(FramebufferRenderbuffer)        \
                                X(FramebufferTexture2D) X(GenBuffers) X(GenFramebuffers)           \
                                    X(GenRenderbuffers) X(GenTextures) X(GetError) X(GetIntegerv)  \
                                        X(GetProgramInfoLog) X(GetProgramiv) X(GetShaderInfoLog)   \
                                            X(GetShaderiv) X(GetString) X(GetUniformLocation)      \
                                                X(LinkProgram) X(PixelStorei) X(ReadPixels)        \
                                                    X(RenderbufferStorage) X(ShaderSource)         \
                                                        X(StencilFunc) X(StencilMask) X(StencilOp) \
                                                            X(TexImage2D) X(TexParameteri)         \
                                                                X(TexSubImage2D) X(Uniform1f)      \
                                                                    X(Uniform1i) X(Uniform4f)      \
                                                                        X(UseProgram)              \
                                                                            X(VertexAttribPointer) \
                                                                                X(Viewport)

struct GlFunctions {
#define SORVEL_GL_MEMBER(name) decltype(&::gl##name) name = nullptr;
    SORVEL_GL_FUNCTIONS(SORVEL_GL_MEMBER)
#undef SORVEL_GL_MEMBER
    // Present on GL 3.3 core, where drawing needs a vertex array object; null elsewhere.
    PFNGLGENVERTEXARRAYSOESPROC GenVertexArrays = nullptr;
    PFNGLBINDVERTEXARRAYOESPROC BindVertexArray = nullptr;
    PFNGLDELETEVERTEXARRAYSOESPROC DeleteVertexArrays = nullptr;

    // Fills the table from the current context. False and one log line naming the first
    // missing entry point.
    bool load(bool needVertexArrays);
};

}  // namespace engine
