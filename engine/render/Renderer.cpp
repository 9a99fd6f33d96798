#include "engine/render/Renderer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>

#include "engine/base/Log.h"
#include "engine/image/TextureCache.h"

namespace engine {

namespace {

// Quads per draw call at most; keeps indices within 16 bits, which GLES 2 requires.
constexpr int kMaxQuads = 4096;

constexpr GLuint kPosition = 0;
constexpr GLuint kTexCoord = 1;
constexpr GLuint kColor = 2;

// The shaders are written once in GLSL ES 1.00 terms; each profile gets a header that maps
// the few words that differ.
const char* vertexHeader(GlProfile profile) {
    switch (profile) {
        case GlProfile::Gles2:
            return "#version 100\n";
        case GlProfile::Gl21:
            return "#version 120\n";
        case GlProfile::Gl33Core:
            return "#version 330 core\n#define attribute in\n#define varying out\n";
    }
    return "";
}

const char* fragmentHeader(GlProfile profile) {
    switch (profile) {
        // Texture coordinates address texels of a 2048-pixel atlas page: medium precision
        // (10 bits) would be off by up to a texel there.
        case GlProfile::Gles2:
            return "#version 100\nprecision mediump float;\n"
                   "#ifdef GL_FRAGMENT_PRECISION_HIGH\n#define TEXCOORD highp\n#else\n"
                   "#define TEXCOORD mediump\n#endif\n"
                   "#define TEXTURE texture2D\n#define FRAG_COLOR gl_FragColor\n";
        case GlProfile::Gl21:
            return "#version 120\n#define TEXCOORD\n#define TEXTURE texture2D\n"
                   "#define FRAG_COLOR gl_FragColor\n";
        case GlProfile::Gl33Core:
            return "#version 330 core\n#define varying in\n#define TEXCOORD\n"
                   "#define TEXTURE texture\nout vec4 fragColor;\n#define FRAG_COLOR fragColor\n";
    }
    return "";
}

const char* const kVertexBody = R"(
attribute vec2 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform vec4 u_view;
varying vec2 v_texCoord;
varying vec4 v_color;
void main() {
    gl_Position = vec4(a_position * u_view.xy + u_view.zw, 0.0, 1.0);
    v_texCoord = a_texCoord;
    v_color = a_color;
}
)";

const char* const kDrawBody = R"(
uniform sampler2D u_texture;
varying TEXCOORD vec2 v_texCoord;
varying vec4 v_color;
void main() {
    FRAG_COLOR = TEXTURE(u_texture, v_texCoord) * v_color;
}
)";

// A run of opaque quads with a colour laid over them, folded into one pass: the vertex colours
// already carry the share of the picture that shows through, u_overlay the colour's own
// (premultiplied) share.
const char* const kOverlayBody = R"(
uniform sampler2D u_texture;
uniform vec4 u_overlay;
varying TEXCOORD vec2 v_texCoord;
varying vec4 v_color;
void main() {
    FRAG_COLOR = TEXTURE(u_texture, v_texCoord) * v_color + u_overlay;
}
)";

// Only the stencil picture's own alpha decides; colour writes are off while it draws.
const char* const kAlphaTestBody = R"(
uniform sampler2D u_texture;
uniform float u_threshold;
varying TEXCOORD vec2 v_texCoord;
varying vec4 v_color;
void main() {
    vec4 texel = TEXTURE(u_texture, v_texCoord);
    if (texel.a <= u_threshold) {
        discard;
    }
    FRAG_COLOR = texel * v_color;
}
)";

// Folds a value into a frame's signature (FNV-style multiply, with a shift to spread the
// high bits back down).
void mix(uint64_t& h, uint64_t v) {
    h = (h ^ v) * 0x100000001b3ULL;
    h ^= h >> 29;
}

uint8_t toByte(float unit) {
    return static_cast<uint8_t>(std::lround(std::clamp(unit, 0.0f, 1.0f) * 255.0f));
}

// Whether a transparent black pixel drawn with this blend leaves the framebuffer as it was.
bool leavesUnchangedUnderBlack(BlendFunc blend) {
    return blend.dst == GL_ONE_MINUS_SRC_ALPHA || blend.dst == GL_ONE ||
           blend.dst == GL_ONE_MINUS_SRC_COLOR;
}

bool within(const Rect& inner, const Rect& outer) {
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() &&
           inner.minY() >= outer.minY() && inner.maxY() <= outer.maxY();
}

// Cuts a sprite's source (picture pixels, from the top left) down to `kept` and its rect (node
// space, y up) in proportion, flips included. False when nothing of it is left.
bool shrinkToKept(const Rect& kept, bool flipX, bool flipY, Rect& src, Rect& rect) {
    const float sx0 = std::max(src.minX(), kept.minX());
    const float sx1 = std::min(src.maxX(), kept.maxX());
    const float sy0 = std::max(src.minY(), kept.minY());
    const float sy1 = std::min(src.maxY(), kept.maxY());
    if (sx0 >= sx1 || sy0 >= sy1) {
        return false;
    }
    // Shares of the source across (from its left) and down (from its top).
    float a0 = (sx0 - src.minX()) / src.size.width;
    float a1 = (sx1 - src.minX()) / src.size.width;
    float d0 = (sy0 - src.minY()) / src.size.height;
    float d1 = (sy1 - src.minY()) / src.size.height;
    if (flipX) {
        std::tie(a0, a1) = std::pair{1 - a1, 1 - a0};
    }
    // The picture's top is the rect's top (its largest y) unless flipped.
    float b0 = 1 - d1;
    float b1 = 1 - d0;
    if (flipY) {
        std::tie(b0, b1) = std::pair{d0, d1};
    }
    const Rect whole = rect;
    rect = {whole.minX() + whole.size.width * a0, whole.minY() + whole.size.height * b0,
            whole.size.width * (a1 - a0), whole.size.height * (b1 - b0)};
    src = {sx0, sy0, sx1 - sx0, sy1 - sy0};
    return true;
}

bool isPremultiplied(BlendFunc blend) {
    return blend.src == GL_ONE;
}

// Vertex colour for a tint and opacity, in the alpha convention of the blend.
void vertexColor(Color3B tint, float opacity, BlendFunc blend, uint8_t (&out)[4]) {
    float o = std::clamp(opacity, 0.0f, 1.0f);
    float k = isPremultiplied(blend) ? o : 1.0f;
    out[0] = toByte(tint.r / 255.0f * k);
    out[1] = toByte(tint.g / 255.0f * k);
    out[2] = toByte(tint.b / 255.0f * k);
    out[3] = toByte(o);
}

GLuint compileShader(const GlFunctions& gl, GLenum kind, const char* header, const char* body) {
    GLuint shader = gl.CreateShader(kind);
    const char* sources[2] = {header, body};
    gl.ShaderSource(shader, 2, sources, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char info[1024] = {};
        gl.GetShaderInfoLog(shader, sizeof info, nullptr, info);
        logError("render: shader does not compile: %s", info);
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

// Stands in for one GL entry point and does nothing (returning zero where there is a result).
template <class F>
struct IgnoredCall;
template <class R, class... Args>
struct IgnoredCall<R (*)(Args...)> {
    static R call(Args...) { return R(); }
};

const GlFunctions& ignoringGl() {
    static const GlFunctions table = [] {
        GlFunctions t;
#define SORVEL_GL_IGNORE(name) t.name = &IgnoredCall<decltype(t.name)>::call;
        SORVEL_GL_FUNCTIONS(SORVEL_GL_IGNORE)
#undef SORVEL_GL_IGNORE
        t.BindVertexArray = &IgnoredCall<decltype(t.BindVertexArray)>::call;
        return t;
    }();
    return table;
}

}  // namespace

std::unique_ptr<Renderer> Renderer::create(const Window& window, const AtlasOptions& atlas) {
    std::unique_ptr<Renderer> renderer(new Renderer());
    if (!renderer->init(window, atlas)) {
        return nullptr;
    }
    return renderer;
}

bool Renderer::buildProgram(Program& program, const char* fragmentBody) {
    const GlFunctions& gl = *gl_;
    GLuint vs = compileShader(gl, GL_VERTEX_SHADER, vertexHeader(profile_), kVertexBody);
    GLuint fs = compileShader(gl, GL_FRAGMENT_SHADER, fragmentHeader(profile_), fragmentBody);
    if (vs == 0 || fs == 0) {
        if (vs != 0) {
            gl.DeleteShader(vs);
        }
        if (fs != 0) {
            gl.DeleteShader(fs);
        }
        return false;
    }
    GLuint id = gl.CreateProgram();
    gl.AttachShader(id, vs);
    gl.AttachShader(id, fs);
    gl.BindAttribLocation(id, kPosition, "a_position");
    gl.BindAttribLocation(id, kTexCoord, "a_texCoord");
    gl.BindAttribLocation(id, kColor, "a_color");
    gl.LinkProgram(id);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = 0;
    gl.GetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char info[1024] = {};
        gl.GetProgramInfoLog(id, sizeof info, nullptr, info);
        logError("render: shader program does not link: %s", info);
        gl.DeleteProgram(id);
        return false;
    }
    program.id = id;
    program.view = gl.GetUniformLocation(id, "u_view");
    program.texture = gl.GetUniformLocation(id, "u_texture");
    program.threshold = gl.GetUniformLocation(id, "u_threshold");
    program.overlay = gl.GetUniformLocation(id, "u_overlay");
    gl.UseProgram(id);
    gl.Uniform1i(program.texture, 0);
    return true;
}

bool Renderer::init(const Window& window, const AtlasOptions& atlas) {
    gl_ = std::make_shared<const GlFunctions>(window.gl());
    commands_ = gl_.get();
    profile_ = window.profile();
    const GlFunctions& gl = *gl_;
    if (profile_ == GlProfile::Gl33Core) {
        gl.GenVertexArrays(1, &vao_);
        gl.BindVertexArray(vao_);
    }
    if (!buildProgram(draw_, kDrawBody) || !buildProgram(alphaTest_, kAlphaTestBody) ||
        !buildProgram(overlay_, kOverlayBody)) {
        logError("render: no renderer on this %s context", profileName(profile_));
        return false;
    }
    boundProgram_ = overlay_.id;  // the last one built is in use

    std::vector<uint16_t> indices(static_cast<size_t>(kMaxQuads) * 6);
    for (int q = 0; q < kMaxQuads; ++q) {
        auto base = static_cast<uint16_t>(q * 4);
        uint16_t quad[6] = {base,
                            static_cast<uint16_t>(base + 1),
                            static_cast<uint16_t>(base + 2),
                            static_cast<uint16_t>(base + 2),
                            static_cast<uint16_t>(base + 1),
                            static_cast<uint16_t>(base + 3)};
        std::copy(quad, quad + 6, indices.begin() + q * 6);
    }
    gl.GenBuffers(1, &indexBuffer_);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2),
                  indices.data(), GL_STATIC_DRAW);
    gl.GenBuffers(1, &vertexBuffer_);
    gl.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(Vertex) * kMaxQuads * 4), nullptr,
                  GL_STREAM_DRAW);
    gl.EnableVertexAttribArray(kPosition);
    gl.EnableVertexAttribArray(kTexCoord);
    gl.EnableVertexAttribArray(kColor);
    gl.VertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                           reinterpret_cast<const void*>(offsetof(Vertex, x)));
    gl.VertexAttribPointer(kTexCoord, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                           reinterpret_cast<const void*>(offsetof(Vertex, u)));
    gl.VertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                           reinterpret_cast<const void*>(offsetof(Vertex, r)));

    vertices_.reserve(static_cast<size_t>(kMaxQuads) * 4);
    GLenum error = gl.GetError();
    if (error != GL_NO_ERROR) {
        logError("render: GL error 0x%x while setting up", error);
        return false;
    }

    // Checks its own GL errors: a page the driver refuses leaves the atlas off.
    atlas_ = std::make_unique<TextureAtlas>(gl_, atlas);
    {
        const uint8_t white[4] = {255, 255, 255, 255};
        gl.GenTextures(1, &white_);
        gl.BindTexture(GL_TEXTURE_2D, white_);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    }
    return true;
}

Renderer::~Renderer() {
    if (!gl_) {
        return;
    }
    const GlFunctions& gl = *gl_;
    for (auto& entry : uploaded_) {
        if (!entry.used) {
            continue;
        }
        if (auto texture = entry.texture.lock()) {
            texture->gpuHandle = {};  // a later renderer uploads it afresh
            texture->onSharedPage = false;
            if (texture->pixels() == nullptr && texture->remakeable &&
                TextureCache::shared().find(texture->name()) == texture) {
                TextureCache::shared().remove(texture->name());  // its file is read again
            }
        }
        if (entry.placement.page < 0) {
            gl.DeleteTextures(1, &entry.name);
        }
    }
    atlas_.reset();
    if (white_ != 0) {
        gl.DeleteTextures(1, &white_);
    }
    gl.DeleteBuffers(1, &vertexBuffer_);
    gl.DeleteBuffers(1, &indexBuffer_);
    for (const Program* program : {&draw_, &alphaTest_, &overlay_}) {
        if (program->id != 0) {
            gl.DeleteProgram(program->id);
        }
    }
    if (vao_ != 0) {
        gl.DeleteVertexArrays(1, &vao_);
    }
}

void Renderer::setSubmitting(bool on) {
    if (on == submitting()) {
        return;
    }
    commands_ = on ? gl_.get() : &ignoringGl();
    // What the driver last saw is unknown now: bind and set everything afresh.
    boundProgram_ = 0;
    draw_.viewVersion = 0;
    alphaTest_.viewVersion = 0;
    overlay_.viewVersion = 0;
}

void Renderer::applyView(const FrameView& view) {
    const GlFunctions& gl = *commands_;
    gl.Viewport(0, 0, view.viewport.width, view.viewport.height);
    float w = view.visible.size.width > 0 ? view.visible.size.width : 1;
    float h = view.visible.size.height > 0 ? view.visible.size.height : 1;
    viewUniform_[0] = 2.0f / w;
    viewUniform_[1] = 2.0f / h;
    viewUniform_[2] = -1.0f - view.visible.origin.x * viewUniform_[0];
    viewUniform_[3] = -1.0f - view.visible.origin.y * viewUniform_[1];
    ++viewVersion_;
}

void Renderer::beginFrame(const FrameView& view, Color4B clear) {
    const GlFunctions& gl = *commands_;
    levels_.clear();
    levels_.push_back({0, view});
    vertices_.clear();
    batchCovers_ = false;
    batchFolded_ = false;
    mode_ = Mode::Draw;
    stats_ = {};
    uint64_t words[3] = {};
    std::memcpy(words, &view, std::min(sizeof words, sizeof view));
    for (uint64_t word : words) {
        mix(stats_.signature, word);
    }
    if (vao_ != 0) {
        gl.BindVertexArray(vao_);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_STENCIL_TEST);
    gl.Enable(GL_BLEND);
    blending_ = true;
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.StencilMask(0xFF);
    gl.ClearStencil(0);
    // Depth is never tested and the stencil is cleared by the first clip that needs it: on a
    // software rasteriser clearing both every frame costs more than a thousand sprites. The
    // colour waits for the first draw.
    level().clearPending = true;
    level().clear = clear;
    applyView(view);
}

void Renderer::resolveClear() {
    Level& current = level();
    if (!current.clearPending) {
        return;
    }
    current.clearPending = false;
    const GlFunctions& gl = *commands_;
    const Color4B c = current.clear;
    mix(stats_.signature, 0xC1EA'0000ULL ^ (static_cast<uint64_t>(c.r) << 24) ^
                              (static_cast<uint64_t>(c.g) << 16) ^ (c.b << 8) ^ c.a);
    gl.ClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    stats_.pixelsWritten +=
        static_cast<int64_t>(current.view.viewport.width) * current.view.viewport.height;
}

bool Renderer::coversView(const Vertex (&v)[4]) const {
    // Upright, and over every pixel of the view.
    if (v[0].y != v[1].y || v[2].y != v[3].y || v[0].x != v[2].x || v[1].x != v[3].x) {
        return false;
    }
    const Rect& view = levels_.back().view.visible;
    return std::min(v[0].x, v[1].x) <= view.minX() && std::max(v[0].x, v[1].x) >= view.maxX() &&
           std::min(v[0].y, v[2].y) <= view.minY() && std::max(v[0].y, v[2].y) >= view.maxY();
}

void Renderer::endFrame() {
    flush();
    if (!levels_.empty()) {
        resolveClear();
    }
    if (levels_.size() != 1 || levels_.back().clipDepth != 0 || levels_.back().stencilling) {
        logError("render: frame ended with %zu targets and %d clips still open", levels_.size() - 1,
                 levels_.empty() ? 0 : levels_.back().clipDepth);
    }
    lastStats_ = stats_;
    sweepTextures();
}

const Renderer::Uploaded* Renderer::uploaded(const std::shared_ptr<Texture>& texture) {
    if (!texture) {
        return nullptr;
    }
    const Texture::GpuHandle handle = texture->gpuHandle;
    if (handle.uploaded() && handle.slot < uploaded_.size()) {
        const Uploaded& entry = uploaded_[handle.slot];
        if (entry.used && entry.generation == handle.generation) {
            return &entry;
        }
    }
    const Image* pixels = texture->pixels();
    if (pixels == nullptr || pixels->width <= 0 || pixels->height <= 0 ||
        pixels->rgba.size() < static_cast<size_t>(pixels->width) * pixels->height * 4) {
        if (warned_.insert(texture->name()).second) {
            logError("render: texture '%s' has no pixels to upload", texture->name().c_str());
        }
        return nullptr;
    }
    Uploaded entry;
    entry.texture = texture;
    entry.used = true;
    // A picture that finds no room on the first page first has the kept pictures nobody shows
    // make room for it there: on a later page it would split the frames that show it with the
    // others (the first page holds the pictures that stay) into more draw calls. Then the pages
    // already open are tried, their kept pictures making room in turn, before a new page opens:
    // the texture cache keeps pictures on a page for nothing, so they must not cost a page.
    using Pages = TextureAtlas::Pages;
    std::optional<TextureAtlas::Placement> placement = atlas_->add(*pixels, Pages::first);
    if (!placement && atlas_->pageCount() > 0 && atlas_->accepts(pixels->width, pixels->height)) {
        placement = makeRoomOnPage(0, *pixels);
        if (!placement) {
            placement = atlas_->add(*pixels, Pages::open);
        }
        for (int page = 1; !placement && page < atlas_->pageCount(); ++page) {
            placement = makeRoomOnPage(page, *pixels);
        }
    }
    if (!placement) {
        placement = atlas_->add(*pixels);
    }
    if (placement) {
        const auto side = static_cast<float>(atlas_->pageSide());
        entry.name = placement->texture;
        entry.placement = *placement;
        entry.originX = static_cast<float>(placement->rect.x);
        entry.originY = static_cast<float>(placement->rect.y);
        entry.scaleX = side;
        entry.scaleY = side;
        texture->onSharedPage = true;
    } else {
        entry.name = uploadAlone(*texture, entry.kept);  // may let the pixels go
        entry.originX = -entry.kept.minX();
        entry.originY = -entry.kept.minY();
        entry.scaleX = entry.kept.size.width;
        entry.scaleY = entry.kept.size.height;
    }
    ++stats_.textureUploads;
    const int64_t bytes =
        entry.placement.page < 0
            ? static_cast<int64_t>(entry.kept.size.width) *
                  static_cast<int64_t>(entry.kept.size.height) * (texture->opaque() ? 3 : 4)
            : static_cast<int64_t>(texture->pixelsWide()) * texture->pixelsHigh() * 4;
    stats_.uploadBytes += bytes;
    logDebug("render: upload of %s, %lld bytes%s", texture->name().c_str(),
             static_cast<long long>(bytes), entry.placement.page < 0 ? "" : " (atlas)");
    if (releasesPixels_ && texture->remakeable) {
        texture->releasePixels();
    }
    uint32_t slot = 0;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
        entry.generation = uploaded_[slot].generation + 1;
        if (entry.generation == 0) {
            entry.generation = 1;  // 0 means "never uploaded"
        }
        uploaded_[slot] = std::move(entry);
    } else {
        slot = static_cast<uint32_t>(uploaded_.size());
        entry.generation = 1;
        uploaded_.push_back(std::move(entry));
    }
    texture->gpuHandle = {slot, uploaded_[slot].generation};
    return &uploaded_[slot];
}

namespace {

// The part of a picture worth uploading: the smallest box holding every pixel that is not
// transparent black, grown by a ring of transparent black so that filtering at the box's edge
// (the texture clamps to it) reads what the whole picture would have given. Nothing when the
// box would not save at least an eighth.
struct PixelBox {
    int x, y, width, height;
};

std::optional<PixelBox> keptPart(const Image& image) {
    const int w = image.width;
    const int h = image.height;
    const auto* px = reinterpret_cast<const uint32_t*>(image.rgba.data());
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = px + static_cast<size_t>(y) * w;
        int first = 0;
        while (first < w && row[first] == 0) {
            ++first;
        }
        if (first == w) {
            continue;
        }
        int last = w - 1;
        while (row[last] == 0) {
            --last;
        }
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        y0 = std::min(y0, y);
        y1 = y;
    }
    if (x1 < 0) {
        x0 = y0 = 0;  // nothing shows: a single transparent pixel serves
        x1 = y1 = 0;
    } else {
        x0 = std::max(0, x0 - 1);
        y0 = std::max(0, y0 - 1);
        x1 = std::min(w - 1, x1 + 1);
        y1 = std::min(h - 1, y1 + 1);
    }
    const int64_t keptArea = static_cast<int64_t>(x1 - x0 + 1) * (y1 - y0 + 1);
    if (keptArea * 8 > static_cast<int64_t>(w) * h * 7) {
        return std::nullopt;
    }
    return PixelBox{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

}  // namespace

uint32_t Renderer::uploadAlone(Texture& texture, Rect& kept) {
    const GlFunctions& gl = *gl_;
    GLuint name = 0;
    gl.GenTextures(1, &name);
    gl.BindTexture(GL_TEXTURE_2D, name);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const Image& pixels = *texture.pixels();
    kept = {0, 0, static_cast<float>(pixels.width), static_cast<float>(pixels.height)};
    // Pixels are packed for the driver where they lie when the picture lets them go after its
    // upload anyway, else into a copy; `packTo` says where, and the pixels to read are then
    // `source()` (the picture's own are gone once taken).
    std::optional<Image> taken;
    std::vector<uint8_t> copy;
    auto packTo = [&](size_t bytes) -> uint8_t* {
        if (releasesPixels_ && texture.remakeable) {
            taken = texture.takePixels();
            return taken->rgba.data();
        }
        copy.resize(bytes);
        return copy.data();
    };
    auto source = [&]() -> const Image& { return taken ? *taken : pixels; };
    if (!texture.opaque()) {
        const std::optional<PixelBox> part = keptPart(pixels);
        if (!part) {
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixels.width, pixels.height, 0, GL_RGBA,
                          GL_UNSIGNED_BYTE, pixels.rgba.data());
            return name;
        }
        kept = {static_cast<float>(part->x), static_cast<float>(part->y),
                static_cast<float>(part->width), static_cast<float>(part->height)};
        // The part's rows, packed one after another.
        const size_t rowBytes = static_cast<size_t>(part->width) * 4;
        uint8_t* out = packTo(rowBytes * part->height);
        const Image& in = source();
        for (int y = 0; y < part->height; ++y) {
            const uint8_t* from =
                in.rgba.data() + (static_cast<size_t>(part->y + y) * in.width + part->x) * 4;
            std::memmove(out + rowBytes * y, from, rowBytes);
        }
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, part->width, part->height, 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, out);
        return name;
    }
    // Opaque pictures go without their alpha: a quarter less for the driver to keep.
    const int w = pixels.width;
    const int h = pixels.height;
    const size_t count = static_cast<size_t>(w) * h;
    uint8_t* rgb = packTo(count * 3);
    const uint8_t* rgba = source().rgba.data();
    for (size_t i = 0; i < count; ++i) {
        rgb[i * 3] = rgba[i * 4];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return name;
}

std::optional<TextureAtlas::Placement> Renderer::makeRoomOnPage(int page, const Image& pixels) {
    // A picture only the cache holds is drawn by nothing, so no quad of this frame reads its
    // room on the page. Those in the way of the place that costs least go: a picture's bytes,
    // more for one that keeps coming back, a little more the later the cache would let it go.
    // Letting kept pictures go in the cache's order until the picture fits instead would
    // empty a page of its small pictures to make one hole for a large one.
    auto& cache = TextureCache::shared();
    std::map<std::string, size_t> rank;
    for (const std::string& name : cache.unusedInLettingGoOrder()) {
        rank.emplace(name, rank.size());
    }
    std::vector<TextureAtlas::Occupant> occupants;
    std::vector<uint32_t> slots;
    for (uint32_t slot = 0; slot < uploaded_.size(); ++slot) {
        const Uploaded& entry = uploaded_[slot];
        if (!entry.used || entry.placement.page != page) {
            continue;
        }
        double cost = TextureAtlas::kMustStay;
        if (auto texture = entry.texture.lock()) {
            if (auto kept = rank.find(texture->name()); kept != rank.end()) {
                const double bytes = static_cast<double>(entry.placement.rect.width) *
                                     entry.placement.rect.height * 4;
                cost = bytes * (1 + cache.returns(kept->first)) + static_cast<double>(kept->second);
            }
        }
        occupants.push_back({entry.placement.rect, cost});
        slots.push_back(slot);
    }
    const std::optional<PixelRect> room =
        atlas_->cheapestRoom(pixels.width, pixels.height, occupants);
    if (!room) {
        return std::nullopt;
    }
    for (size_t i = 0; i < occupants.size(); ++i) {
        if (!TextureAtlas::inTheWay(*room, occupants[i])) {
            continue;
        }
        Uploaded& entry = uploaded_[slots[i]];
        std::string name;
        const Texture* picture = nullptr;
        if (auto texture = entry.texture.lock()) {  // let go before the cache counts holders
            name = texture->name();
            picture = texture.get();
        }
        if (picture == nullptr || !cache.removeIfUnused(name, picture) ||
            !entry.texture.expired()) {
            return std::nullopt;  // not kept after all: no room was made
        }
        logDebug("render: %s let go to make room on atlas page %d", name.c_str(), page);
        freeSlot(slots[i]);
    }
    return atlas_->add(pixels, page == 0 ? TextureAtlas::Pages::first : TextureAtlas::Pages::open);
}

void Renderer::freeSlot(uint32_t slot) {
    Uploaded& entry = uploaded_[slot];
    if (entry.placement.page >= 0) {
        if (auto texture = entry.texture.lock()) {
            texture->onSharedPage = false;
        }
        atlas_->remove(entry.placement);
    } else {
        gl_->DeleteTextures(1, &entry.name);
    }
    const uint32_t generation = entry.generation;
    entry = Uploaded{};
    entry.generation = generation;  // the next use counts on from it
    freeSlots_.push_back(slot);
}

void Renderer::sweepTextures() {
    // Runs between frames, when no batched quad still points into a freed page rectangle.
    for (uint32_t slot = 0; slot < uploaded_.size(); ++slot) {
        const Uploaded& entry = uploaded_[slot];
        if (entry.used && entry.texture.expired()) {
            freeSlot(slot);
        }
    }
}

void Renderer::pushQuad(uint32_t texture, BlendFunc blend, const Vertex (&v)[4], bool opaque) {
    if (level().clearPending) {
        if (opaque && mode_ == Mode::Draw && level().clipDepth == 0 && coversView(v)) {
            level().clearPending = false;  // every pixel is about to be replaced
        } else {
            resolveClear();
        }
    }
    if (!vertices_.empty() &&
        (texture != batchTexture_ || blend != batchBlend_ || mode_ != batchMode_ || batchFolded_ ||
         vertices_.size() >= static_cast<size_t>(kMaxQuads) * 4)) {
        flush();
    }
    batchTexture_ = texture;
    batchBlend_ = blend;
    batchMode_ = mode_;
    vertices_.insert(vertices_.end(), v, v + 4);
    if (opaque && blend == BlendFunc::opaque() && mode_ == Mode::Draw && level().clipDepth == 0 &&
        coversView(v)) {
        batchCovers_ = true;
    }
    uint64_t& h = stats_.signature;
    mix(h, (static_cast<uint64_t>(texture) << 32) ^ (static_cast<uint64_t>(blend.src) << 16) ^
               (static_cast<uint64_t>(blend.dst) << 2) ^ static_cast<uint64_t>(mode_));
    for (const Vertex& corner : v) {
        uint64_t words[3] = {};
        std::memcpy(words, &corner, sizeof corner);
        mix(h, words[0]);
        mix(h, words[1]);
        mix(h, words[2]);
    }
    ++stats_.quads;
    if (mode_ == Mode::Draw) {
        stats_.pixelsWritten += coveredPixels(v);
    }
}

int64_t Renderer::coveredPixels(const Vertex (&v)[4]) {
    // The quad's own area (two triangles), times the share of its bounding box inside the
    // view: exact for rectangles, close enough for the rest.
    auto cross = [](const Vertex& o, const Vertex& a, const Vertex& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    const float area =
        0.5f * (std::abs(cross(v[0], v[1], v[2])) + std::abs(cross(v[1], v[3], v[2])));
    if (area <= 0) {
        return 0;
    }
    const float x0 = std::min({v[0].x, v[1].x, v[2].x, v[3].x});
    const float x1 = std::max({v[0].x, v[1].x, v[2].x, v[3].x});
    const float y0 = std::min({v[0].y, v[1].y, v[2].y, v[3].y});
    const float y1 = std::max({v[0].y, v[1].y, v[2].y, v[3].y});
    const Rect& view = level().view.visible;
    const float w = std::min(x1, view.maxX()) - std::max(x0, view.minX());
    const float h = std::min(y1, view.maxY()) - std::max(y0, view.minY());
    if (w <= 0 || h <= 0 || view.size.width <= 0 || view.size.height <= 0) {
        return 0;
    }
    const float inside = (w * h) / ((x1 - x0) * (y1 - y0));
    const float pixelsPerPoint2 =
        static_cast<float>(level().view.viewport.width) / view.size.width *
        (static_cast<float>(level().view.viewport.height) / view.size.height);
    return std::llround(area * std::min(inside, 1.0f) * pixelsPerPoint2);
}

void Renderer::flush() {
    if (vertices_.empty()) {
        return;
    }
    const GlFunctions& gl = *commands_;
    Program& program = batchMode_ == Mode::StencilAlphaTest ? alphaTest_
                       : batchFolded_                       ? overlay_
                                                            : draw_;
    if (boundProgram_ != program.id) {
        gl.UseProgram(program.id);
        boundProgram_ = program.id;
    }
    if (program.viewVersion != viewVersion_) {
        gl.Uniform4f(program.view, viewUniform_[0], viewUniform_[1], viewUniform_[2],
                     viewUniform_[3]);
        program.viewVersion = viewVersion_;
    }
    if (batchMode_ == Mode::StencilAlphaTest) {
        gl.Uniform1f(program.threshold, threshold_);
    }
    if (batchFolded_) {
        gl.Uniform4f(program.overlay, batchOverlay_[0], batchOverlay_[1], batchOverlay_[2],
                     batchOverlay_[3]);
    }
    gl.BindTexture(GL_TEXTURE_2D, batchTexture_);
    const bool blending = batchBlend_ != BlendFunc::opaque();
    if (blending != blending_) {
        if (blending) {
            gl.Enable(GL_BLEND);
        } else {
            gl.Disable(GL_BLEND);
        }
        blending_ = blending;
    }
    if (blending) {
        gl.BlendFuncSeparate(batchBlend_.src, batchBlend_.dst, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    auto bytes = static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex));
    // A fresh store of just this batch's size: the driver need not wait for the previous draw
    // to finish reading the old one, and copies no more than the batch (orphaning the whole
    // 4096-quad buffer before each upload cost more than the upload itself).
    gl.BufferData(GL_ARRAY_BUFFER, bytes, vertices_.data(), GL_STREAM_DRAW);
    gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(vertices_.size() / 4 * 6), GL_UNSIGNED_SHORT,
                    nullptr);
    ++stats_.drawCalls;
    vertices_.clear();
    batchCovers_ = false;
    batchFolded_ = false;
    ++batches_;
}

void Renderer::endBatchUnlessJoins(uint32_t texture, BlendFunc blend) {
    if (!vertices_.empty() &&
        (texture != batchTexture_ || blend != batchBlend_ || mode_ != batchMode_ || batchFolded_)) {
        flush();
    }
}

bool Renderer::foldOverlay(const uint8_t (&color)[4], const Vertex (&v)[4]) {
    if (!batchCovers_ || vertices_.empty() || batchMode_ != Mode::Draw || mode_ != Mode::Draw ||
        level().clipDepth != 0 || level().clearPending) {
        return false;
    }
    // Over a pixel p the colour c at alpha a gives p (1 - a) + c a, the alpha as "over".
    const int keep = 255 - color[3];
    for (Vertex& corner : vertices_) {
        corner.r = static_cast<uint8_t>((corner.r * keep + 127) / 255);
        corner.g = static_cast<uint8_t>((corner.g * keep + 127) / 255);
        corner.b = static_cast<uint8_t>((corner.b * keep + 127) / 255);
        corner.a = static_cast<uint8_t>((corner.a * keep + 127) / 255);
    }
    const float a = color[3] / 255.0f;
    const float k = keep / 255.0f;
    if (!batchFolded_) {
        std::fill(std::begin(batchOverlay_), std::end(batchOverlay_), 0.0f);
    }
    batchOverlay_[0] = batchOverlay_[0] * k + color[0] / 255.0f * a;
    batchOverlay_[1] = batchOverlay_[1] * k + color[1] / 255.0f * a;
    batchOverlay_[2] = batchOverlay_[2] * k + color[2] / 255.0f * a;
    batchOverlay_[3] = batchOverlay_[3] * k + a;
    batchFolded_ = true;
    // The frame's digest still tells a tinted picture from a plain one.
    uint64_t& h = stats_.signature;
    mix(h, 0x0FE4'1A40ULL);
    for (const Vertex& corner : v) {
        uint64_t words[3] = {};
        std::memcpy(words, &corner, sizeof corner);
        mix(h, words[0]);
        mix(h, words[1]);
        mix(h, words[2]);
    }
    return true;
}

BlendFunc Renderer::effectiveBlend(const Texture& texture, const Uploaded& upload, BlendFunc blend,
                                   float opacity) {
    // An opaque picture at full opacity hides what is under it whatever the blending, so the
    // driver is spared reading the framebuffer. Only pictures of their own: on an atlas page
    // filtering at a picture's edge can take in a neighbour's transparent texels.
    if (texture.opaque() && upload.placement.page < 0 && opacity >= 1 &&
        (blend == BlendFunc::alpha() || blend == BlendFunc::premultiplied())) {
        return BlendFunc::opaque();
    }
    return blend;
}

void Renderer::drawTexturedQuad(const std::shared_ptr<Texture>& texture, const Vec2 (&corners)[4],
                                const Vec2 (&uv)[4], Color4B color, BlendFunc blend) {
    const Uploaded* t = uploaded(texture);
    if (t == nullptr) {
        return;
    }
    Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = {corners[i].x, corners[i].y, uv[i].x, uv[i].y, color.r, color.g, color.b, color.a};
    }
    if (t->placement.page >= 0 || t->kept.size.width != static_cast<float>(texture->pixelsWide()) ||
        t->kept.size.height != static_cast<float>(texture->pixelsHigh())) {
        const auto w = static_cast<float>(texture->pixelsWide());
        const auto h = static_cast<float>(texture->pixelsHigh());
        for (Vertex& corner : v) {
            corner.u = (t->originX + corner.u * w) / t->scaleX;
            corner.v = (t->originY + corner.v * h) / t->scaleY;
        }
    }
    pushQuad(t->name, blend, v);
}

void Renderer::cornerUVs(const Uploaded& t, const Rect& src, bool rotated, bool flipX, bool flipY,
                         Vec2 (&uv)[4]) {
    const float u0 = (t.originX + src.minX()) / t.scaleX;
    const float u1 = (t.originX + src.maxX()) / t.scaleX;
    const float vTop = (t.originY + src.minY()) / t.scaleY;
    const float vBottom = (t.originY + src.maxY()) / t.scaleY;
    if (!rotated) {
        uv[0] = {u0, vBottom};
        uv[1] = {u1, vBottom};
        uv[2] = {u0, vTop};
        uv[3] = {u1, vTop};
    } else {
        // Stored turned clockwise: the picture's bottom left is the stored top left, its
        // bottom right the stored bottom left, and so on round.
        uv[0] = {u0, vTop};
        uv[1] = {u0, vBottom};
        uv[2] = {u1, vTop};
        uv[3] = {u1, vBottom};
    }
    if (flipX) {
        std::swap(uv[0], uv[1]);
        std::swap(uv[2], uv[3]);
    }
    if (flipY) {
        std::swap(uv[0], uv[2]);
        std::swap(uv[1], uv[3]);
    }
}

void Renderer::drawSprite(const std::shared_ptr<Texture>& texture, const SpriteQuad& q) {
    const Uploaded* t = uploaded(texture);
    if (t == nullptr) {
        return;
    }
    Rect src = q.source;
    if (src.size.width <= 0 || src.size.height <= 0) {
        src = {0, 0, static_cast<float>(texture->pixelsWide()),
               static_cast<float>(texture->pixelsHigh())};
    }
    Rect r = q.rect;
    // Of a picture uploaded in part, only that part is drawn where what is left out, transparent
    // black, would change nothing under this blend.
    if (t->placement.page < 0 && !q.rotated && leavesUnchangedUnderBlack(q.blend) &&
        !within(src, t->kept)) {
        if (!shrinkToKept(t->kept, q.flipX, q.flipY, src, r)) {
            return;
        }
    }
    Vec2 uv[4];
    cornerUVs(*t, src, q.rotated, q.flipX, q.flipY, uv);
    uint8_t c[4];
    vertexColor(q.tint, q.opacity, q.blend, c);
    Vec2 p[4] = {q.transform.apply({r.minX(), r.minY()}), q.transform.apply({r.maxX(), r.minY()}),
                 q.transform.apply({r.minX(), r.maxY()}), q.transform.apply({r.maxX(), r.maxY()})};
    Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = {p[i].x, p[i].y, uv[i].x, uv[i].y, c[0], c[1], c[2], c[3]};
    }
    const BlendFunc blend = effectiveBlend(*texture, *t, q.blend, q.opacity);
    emitQuad(t->name, blend, v, blend == BlendFunc::opaque());
}

void Renderer::drawNineSlice(const std::shared_ptr<Texture>& texture, const NineSliceQuad& q) {
    const Uploaded* t = uploaded(texture);
    if (t == nullptr) {
        return;
    }
    SpriteFrame shape;
    shape.rect = q.source;
    if (shape.rect.size.width <= 0 || shape.rect.size.height <= 0) {
        shape.rect = {0, 0, static_cast<float>(texture->pixelsWide()),
                      static_cast<float>(texture->pixelsHigh())};
    }
    shape.rotated = q.rotated;
    shape.originalSize = q.original;
    shape.trimOrigin = q.trimOrigin;
    const Size whole = shape.contentSize();
    // Centre clamped into the picture so that hostile insets cannot fold it over.
    const float cx0 = std::clamp(q.centre.minX(), 0.0f, whole.width);
    const float cx1 = std::clamp(q.centre.maxX(), cx0, whole.width);
    const float cy0 = std::clamp(q.centre.minY(), 0.0f, whole.height);
    const float cy1 = std::clamp(q.centre.maxY(), cy0, whole.height);
    const float left = cx0;
    const float right = whole.width - cx1;
    const float top = cy0;
    const float bottom = whole.height - cy1;
    // Too small for its corners: shrink them in proportion, as a picture scaled down would.
    float sx = left + right > q.size.width && left + right > 0 ? q.size.width / (left + right) : 1;
    float sy =
        top + bottom > q.size.height && top + bottom > 0 ? q.size.height / (top + bottom) : 1;
    // Cell edges drawn (node space) and in the picture (points from its bottom left).
    const float xs[4] = {0, left * sx, q.size.width - right * sx, q.size.width};
    const float ys[4] = {0, bottom * sy, q.size.height - top * sy, q.size.height};
    const float pxs[4] = {0, cx0, cx1, whole.width};
    const float pys[4] = {0, whole.height - cy1, whole.height - cy0, whole.height};
    // Where a picture coordinate lands in its cell; a cell of no width in the picture (a
    // centre squeezed to nothing) stretches its one line of texels over the cell.
    auto place = [](float p, bool upper, const float(&from)[4], const float(&to)[4], int i) {
        if (from[i + 1] <= from[i]) {
            return upper ? to[i + 1] : to[i];
        }
        return to[i] + (p - from[i]) * (to[i + 1] - to[i]) / (from[i + 1] - from[i]);
    };
    uint8_t c[4];
    vertexColor(q.tint, q.opacity, q.blend, c);
    const BlendFunc blend = effectiveBlend(*texture, *t, q.blend, q.opacity);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (xs[col + 1] <= xs[col] || ys[row + 1] <= ys[row]) {
                continue;
            }
            const Rect cell{pxs[col], pys[row], pxs[col + 1] - pxs[col], pys[row + 1] - pys[row]};
            const std::optional<FramePiece> piece = shape.piece(cell);
            if (!piece) {
                continue;  // trimmed away: nothing to draw there
            }
            const Rect& shown = piece->shown;
            const float x0 = place(shown.minX(), false, pxs, xs, col);
            const float x1 = place(shown.maxX(), true, pxs, xs, col);
            const float y0 = place(shown.minY(), false, pys, ys, row);
            const float y1 = place(shown.maxY(), true, pys, ys, row);
            Vec2 uv[4];
            cornerUVs(*t, piece->source, q.rotated, false, false, uv);
            Vec2 p[4] = {q.transform.apply({x0, y0}), q.transform.apply({x1, y0}),
                         q.transform.apply({x0, y1}), q.transform.apply({x1, y1})};
            Vertex v[4];
            for (int i = 0; i < 4; ++i) {
                v[i] = {p[i].x, p[i].y, uv[i].x, uv[i].y, c[0], c[1], c[2], c[3]};
            }
            emitQuad(t->name, blend, v);
        }
    }
}

void Renderer::drawRect(const ColorQuad& q) {
    uint8_t c[4];
    vertexColor({q.color.r, q.color.g, q.color.b}, q.opacity * (q.color.a / 255.0f), q.blend, c);
    const Rect& r = q.rect;
    Vec2 p[4] = {q.transform.apply({r.minX(), r.minY()}), q.transform.apply({r.maxX(), r.minY()}),
                 q.transform.apply({r.minX(), r.maxY()}), q.transform.apply({r.maxX(), r.maxY()})};
    Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = {p[i].x, p[i].y, 0.5f, 0.5f, c[0], c[1], c[2], c[3]};
    }
    const bool whole = warp_.on ? warpedCoversView(v) : coversView(v);
    // Every atlas page has a white texel: the page of the batch under way serves, so rects
    // between sprites need no draw call of their own. A colour over the whole view where no
    // page is under way comes from the white texture of its own instead, whose one texel is
    // read without filtering: the same colour for less work on every pixel.
    uint32_t texture = white_;
    if (atlas_->enabled()) {
        const int page = atlas_->pageOf(batchTexture_);
        const bool plain = vertices_.empty() || page < 0
                               ? whole || (!vertices_.empty() && batchTexture_ == white_)
                               : false;
        if (!plain) {
            texture = atlas_->pageTexture(page < 0 ? 0 : page);
            const float uv = TextureAtlas::kWhiteTexel / static_cast<float>(atlas_->pageSide());
            for (Vertex& corner : v) {
                corner.u = uv;
                corner.v = uv;
            }
        }
    }
    const bool opaque =
        c[3] == 255 && (q.blend == BlendFunc::alpha() || q.blend == BlendFunc::premultiplied());
    // A translucent colour over a picture that fills the view costs no second pass over it.
    if (whole && !opaque && q.blend == BlendFunc::alpha() && foldOverlay(c, v)) {
        return;
    }
    if (warp_.on && whole) {
        // One colour over every pixel of the view, distorted or not: drawn whole, not in
        // pieces.
        pushQuad(texture, q.blend, v, opaque);
        return;
    }
    emitQuad(texture, q.blend, v, opaque);
}

void Renderer::fullScreenStencilQuad() {
    Mode saved = mode_;
    const bool warping = warp_.on;
    mode_ = Mode::Stencil;
    warp_.on = false;
    ColorQuad all;
    all.rect = level().view.visible;
    drawRect(all);
    flush();
    mode_ = saved;
    warp_.on = warping;
}

int Renderer::clipDepth() const {
    return levels_.empty() ? 0 : levels_.back().clipDepth;
}

void Renderer::pushClip(const ClipOptions& options) {
    assert(!level().stencilling && "call endClipStencil() before pushing another clip");
    if (level().stencilling) {
        endClipStencil();
    }
    flush();
    resolveClear();  // before colour writes are masked off
    mix(stats_.signature, 0xC11F'0000ULL ^ (options.inverted ? 1 : 0) ^
                              (static_cast<uint64_t>(options.alphaThreshold * 1000) << 1));
    const GlFunctions& gl = *commands_;
    const auto n = static_cast<GLint>(level().clipDepth);
    ++stats_.clips;
    gl.StencilMask(0xFF);
    if (n == 0 && !level().stencilZero) {
        gl.Clear(GL_STENCIL_BUFFER_BIT);
    }
    level().stencilZero = false;
    gl.Enable(GL_STENCIL_TEST);
    gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // Pixels inside every enclosing clip hold n; the stencil picture lifts the ones it covers
    // to n + 1 (or, inverted, drops them back from n + 1 after everything was lifted). The
    // equality test makes overlapping stencil quads count once.
    if (options.inverted) {
        gl.StencilFunc(GL_EQUAL, n, 0xFF);
        gl.StencilOp(GL_KEEP, GL_KEEP, GL_INCR);
        fullScreenStencilQuad();
        gl.StencilFunc(GL_EQUAL, n + 1, 0xFF);
        gl.StencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    } else {
        gl.StencilFunc(GL_EQUAL, n, 0xFF);
        gl.StencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    }
    threshold_ = options.alphaThreshold;
    mode_ = options.alphaThreshold < 1 ? Mode::StencilAlphaTest : Mode::Stencil;
    level().stencilling = true;
}

void Renderer::endClipStencil() {
    if (!level().stencilling) {
        logError("render: endClipStencil() without pushClip()");
        return;
    }
    flush();
    mix(stats_.signature, 0xC11E);
    level().stencilling = false;
    level().clipDepth += 1;
    mode_ = Mode::Draw;
    applyClipState();
}

void Renderer::popClip() {
    if (level().stencilling) {
        endClipStencil();
    }
    if (level().clipDepth == 0) {
        logError("render: popClip() without a clip");
        return;
    }
    flush();
    mix(stats_.signature, 0xC10F);
    const GlFunctions& gl = *commands_;
    const auto depth = static_cast<GLint>(level().clipDepth);
    if (depth == 1) {
        gl.StencilMask(0xFF);
        gl.Clear(GL_STENCIL_BUFFER_BIT);
        level().stencilZero = true;
    } else {
        gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        gl.StencilFunc(GL_EQUAL, depth, 0xFF);
        gl.StencilOp(GL_KEEP, GL_KEEP, GL_DECR);
        fullScreenStencilQuad();
    }
    level().clipDepth -= 1;
    applyClipState();
}

void Renderer::applyClipState() {
    const GlFunctions& gl = *commands_;
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (level().clipDepth == 0) {
        gl.Disable(GL_STENCIL_TEST);
        return;
    }
    gl.Enable(GL_STENCIL_TEST);
    gl.StencilFunc(GL_EQUAL, level().clipDepth, 0xFF);
    gl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

std::unique_ptr<RenderTarget> Renderer::createTarget(PixelSize size) {
    return RenderTarget::create(gl_, size);
}

void Renderer::beginTarget(RenderTarget& target, const Rect& visible) {
    assert(!level().stencilling && "offscreen targets cannot be part of a stencil picture");
    flush();
    resolveClear();
    const GlFunctions& gl = *commands_;
    levels_.push_back({target.framebuffer(), {visible, target.size()}});
    mix(stats_.signature, 0x7A26'0000ULL ^ target.framebuffer());
    mode_ = Mode::Draw;
    gl.BindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    applyView(level().view);
    gl.Disable(GL_STENCIL_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.StencilMask(0xFF);
    // Cleared to transparent on the first draw, unless that covers it; depth and stencil as on
    // the screen (beginFrame).
    level().clearPending = true;
    level().clear = {0, 0, 0, 0};
    ++stats_.targets;
}

void Renderer::endTarget() {
    if (levels_.size() < 2) {
        logError("render: endTarget() without beginTarget()");
        return;
    }
    flush();
    resolveClear();
    if (level().clipDepth != 0 || level().stencilling) {
        logError("render: offscreen target ended with %d clips open", level().clipDepth);
    }
    levels_.pop_back();
    mix(stats_.signature, 0x7A2E);
    commands_->BindFramebuffer(GL_FRAMEBUFFER, level().fbo);
    applyView(level().view);
    mode_ = Mode::Draw;
    applyClipState();
}

void Renderer::drawTarget(const RenderTarget& target, const Rect& dest, float opacity) {
    uint8_t c[4];
    vertexColor({255, 255, 255}, opacity, BlendFunc::premultiplied(), c);
    // Offscreen pictures are stored bottom row first, so v grows upwards with y.
    Vertex v[4] = {{dest.minX(), dest.minY(), 0, 0, c[0], c[1], c[2], c[3]},
                   {dest.maxX(), dest.minY(), 1, 0, c[0], c[1], c[2], c[3]},
                   {dest.minX(), dest.maxY(), 0, 1, c[0], c[1], c[2], c[3]},
                   {dest.maxX(), dest.maxY(), 1, 1, c[0], c[1], c[2], c[3]}};
    pushQuad(target.colorTexture(), BlendFunc::premultiplied(), v);
}

void Renderer::drawTargetWaves(const RenderTarget& target, const Rect& dest,
                               const WaveEffect& effect, float progress, float opacity) {
    const float twoPi = 2.0f * std::numbers::pi_v<float>;
    const float phase = twoPi * static_cast<float>(effect.waves) * std::clamp(progress, 0.0f, 1.0f);
    auto offset = [&](Vec2 p) {
        float u = dest.size.width > 0 ? (p.x - dest.minX()) / dest.size.width : 0;
        float v = dest.size.height > 0 ? (p.y - dest.minY()) / dest.size.height : 0;
        Vec2 d;
        if (effect.vertical) {
            d.y = effect.amplitude * std::sin(phase + twoPi * u);
        }
        if (effect.horizontal) {
            d.x = effect.amplitude * std::sin(phase + twoPi * v);
        }
        return d;
    };
    // By reference: a std::function holding the lambda itself would allocate every frame.
    drawTargetGrid(target, dest, effect.gridWidth, effect.gridHeight, std::cref(offset), opacity,
                   true);
}

void Renderer::buildGrid(const Rect& dest, int columns, int rows,
                         const std::function<Vec2(Vec2)>& offset, bool separable) {
    // Corners are shared by neighbouring cells, so the distorted picture never cracks. The
    // store is kept from frame to frame.
    std::vector<Vec2>& points = gridPoints_;
    points.resize(static_cast<size_t>(columns + 1) * (rows + 1));
    std::vector<Vec2>& firstRow = warp_.columnOffsets;
    firstRow.resize(static_cast<size_t>(columns) + 1);
    warp_.rigidColumns = true;
    auto pointAt = [&](int i, int j) {
        return Vec2{dest.minX() + dest.size.width * static_cast<float>(i) / columns,
                    dest.minY() + dest.size.height * static_cast<float>(j) / rows};
    };
    if (separable) {
        // x moves by the row's offset, y by the column's: the same corners as asking each.
        std::vector<Vec2>& down = gridRowOffsets_;
        down.resize(static_cast<size_t>(rows) + 1);
        for (int j = 0; j <= rows; ++j) {
            down[j] = offset(pointAt(0, j));
            if (down[j].x != down[0].x) {
                warp_.rigidColumns = false;
            }
        }
        for (int i = 0; i <= columns; ++i) {
            firstRow[i] = {down[0].x, offset(pointAt(i, 0)).y};
        }
        for (int j = 0; j <= rows; ++j) {
            for (int i = 0; i <= columns; ++i) {
                points[static_cast<size_t>(j) * (columns + 1) + i] =
                    pointAt(i, j) + Vec2{down[j].x, firstRow[i].y};
            }
        }
        return;
    }
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= columns; ++i) {
            const Vec2 p = pointAt(i, j);
            const Vec2 moved = offset(p);
            points[static_cast<size_t>(j) * (columns + 1) + i] = p + moved;
            if (j == 0) {
                firstRow[i] = moved;
            } else if (moved != firstRow[i]) {
                warp_.rigidColumns = false;
            }
        }
    }
}

void Renderer::drawTargetGrid(const RenderTarget& target, const Rect& dest, int columns, int rows,
                              const std::function<Vec2(Vec2)>& offset, float opacity,
                              bool separable) {
    const int gw = std::clamp(columns, 1, 256);
    const int gh = std::clamp(rows, 1, 256);
    buildGrid(dest, gw, gh, offset, separable);
    const std::vector<Vec2>& points = gridPoints_;
    uint8_t c[4];
    vertexColor({255, 255, 255}, opacity, BlendFunc::premultiplied(), c);
    auto at = [&](int i, int j) { return points[static_cast<size_t>(j) * (gw + 1) + i]; };
    for (int j = 0; j < gh; ++j) {
        for (int i = 0; i < gw; ++i) {
            float u0 = static_cast<float>(i) / gw;
            float u1 = static_cast<float>(i + 1) / gw;
            float v0 = static_cast<float>(j) / gh;
            float v1 = static_cast<float>(j + 1) / gh;
            Vec2 p[4] = {at(i, j), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)};
            Vertex quad[4] = {{p[0].x, p[0].y, u0, v0, c[0], c[1], c[2], c[3]},
                              {p[1].x, p[1].y, u1, v0, c[0], c[1], c[2], c[3]},
                              {p[2].x, p[2].y, u0, v1, c[0], c[1], c[2], c[3]},
                              {p[3].x, p[3].y, u1, v1, c[0], c[1], c[2], c[3]}};
            pushQuad(target.colorTexture(), BlendFunc::premultiplied(), quad);
        }
    }
}

void Renderer::beginWarp(const Rect& dest, int columns, int rows,
                         const std::function<Vec2(Vec2)>& offset, bool separable) {
    assert(!warp_.on && "warps do not nest");
    warp_.columns = std::clamp(columns, 1, 256);
    warp_.rows = std::clamp(rows, 1, 256);
    warp_.dest = dest;
    buildGrid(dest, warp_.columns, warp_.rows, offset, separable);
    warp_.reachX = 0;
    warp_.reachY = 0;
    for (int j = 0; j <= warp_.rows; ++j) {
        for (int i = 0; i <= warp_.columns; ++i) {
            const Vec2 p = gridPoints_[static_cast<size_t>(j) * (warp_.columns + 1) + i];
            const float x = dest.minX() + dest.size.width * static_cast<float>(i) / warp_.columns;
            const float y = dest.minY() + dest.size.height * static_cast<float>(j) / warp_.rows;
            warp_.reachX = std::max(warp_.reachX, std::abs(p.x - x));
            warp_.reachY = std::max(warp_.reachY, std::abs(p.y - y));
        }
    }
    warp_.on = dest.size.width > 0 && dest.size.height > 0;
}

void Renderer::endWarp() {
    warp_.on = false;
}

bool Renderer::warpedCoversView(const Vertex (&v)[4]) const {
    if (v[0].y != v[1].y || v[2].y != v[3].y || v[0].x != v[2].x || v[1].x != v[3].x) {
        return false;
    }
    // Every edge of the distorted quad lies within the reach of where it was, and its pieces
    // share their corners exactly, so whatever lies inside the undistorted quad by more than
    // the reach stays covered.
    const Rect& dest = warp_.dest;
    const Rect& view = levels_.back().view.visible;
    const float x0 = std::max(std::min(v[0].x, v[1].x), dest.minX());
    const float x1 = std::min(std::max(v[0].x, v[1].x), dest.maxX());
    const float y0 = std::max(std::min(v[0].y, v[2].y), dest.minY());
    const float y1 = std::min(std::max(v[0].y, v[2].y), dest.maxY());
    return x0 + warp_.reachX <= view.minX() && x1 - warp_.reachX >= view.maxX() &&
           y0 + warp_.reachY <= view.minY() && y1 - warp_.reachY >= view.maxY();
}

void Renderer::emitQuad(uint32_t texture, BlendFunc blend, const Vertex (&v)[4], bool opaque) {
    if (!warp_.on) {
        pushQuad(texture, blend, v, opaque);
        return;
    }
    // An opaque picture that covers the view however it is distorted makes the clear needless,
    // and its pieces alone decide the frame's pixels when they make one batch.
    const bool covers =
        opaque && mode_ == Mode::Draw && level().clipDepth == 0 && warpedCoversView(v);
    if (covers && level().clearPending) {
        level().clearPending = false;
    }
    endBatchUnlessJoins(texture, blend);
    const uint64_t batch = batches_;
    pushWarped(texture, blend, v);
    if (covers && blend == BlendFunc::opaque() && batches_ == batch && !vertices_.empty()) {
        batchCovers_ = true;
    }
}

void Renderer::pushWarped(uint32_t texture, BlendFunc blend, const Vertex (&v)[4]) {
    // The quad, upright: x runs from v[0] to v[1], y from v[0] to v[2], and the texture
    // coordinates are linear along each.
    const float spanX = v[1].x - v[0].x;
    const float spanY = v[2].y - v[0].y;
    if (spanX == 0 || spanY == 0) {
        return;
    }
    const float dudx = (v[1].u - v[0].u) / spanX;
    const float dvdx = (v[1].v - v[0].v) / spanX;
    const float dudy = (v[2].u - v[0].u) / spanY;
    const float dvdy = (v[2].v - v[0].v) / spanY;
    const Rect& dest = warp_.dest;
    const int gw = warp_.columns;
    const int gh = warp_.rows;
    const float x0 = std::max(std::min(v[0].x, v[1].x), dest.minX());
    const float x1 = std::min(std::max(v[0].x, v[1].x), dest.maxX());
    const float y0 = std::max(std::min(v[0].y, v[2].y), dest.minY());
    const float y1 = std::min(std::max(v[0].y, v[2].y), dest.maxY());
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const float cellW = dest.size.width / static_cast<float>(gw);
    const float cellH = dest.size.height / static_cast<float>(gh);
    const int i0 = std::clamp(static_cast<int>((x0 - dest.minX()) / cellW), 0, gw - 1);
    const int i1 = std::clamp(static_cast<int>(std::ceil((x1 - dest.minX()) / cellW)), i0 + 1, gw);
    const int j0 = std::clamp(static_cast<int>((y0 - dest.minY()) / cellH), 0, gh - 1);
    const int j1 = std::clamp(static_cast<int>(std::ceil((y1 - dest.minY()) / cellH)), j0 + 1, gh);
    const std::vector<Vec2>& points = gridPoints_;
    auto at = [&](int i, int j) { return points[static_cast<size_t>(j) * (gw + 1) + i]; };
    auto lineX = [&](int i) { return dest.minX() + dest.size.width * static_cast<float>(i) / gw; };
    auto lineY = [&](int j) { return dest.minY() + dest.size.height * static_cast<float>(j) / gh; };
    Vertex out[4];
    for (Vertex& corner : out) {
        corner = v[0];
    }
    auto along = [](Vec2 a, Vec2 b, float f) { return f == 0 ? a : f == 1 ? b : a + (b - a) * f; };
    // The part of column i the quad covers, and where its edges lie across the column, 0 to 1
    // (a whole column takes its lines exactly); false when it covers none of it.
    auto columnPart = [&](int i, float(&xs)[2], float(&ss)[2]) {
        const float cx0 = lineX(i);
        const float cx1 = lineX(i + 1);
        xs[0] = std::max(cx0, x0);
        xs[1] = std::min(cx1, x1);
        ss[0] = xs[0] == cx0 ? 0.0f : (xs[0] - cx0) / (cx1 - cx0);
        ss[1] = xs[1] == cx1 ? 1.0f : (xs[1] - cx0) / (cx1 - cx0);
        return xs[0] < xs[1];
    };
    // One piece over xs x ys of the undistorted quad, its corners where `placed` puts them.
    auto emitPiece = [&](const float(&xs)[2], const float(&ys)[2], auto&& placed) {
        for (int k = 0; k < 4; ++k) {
            const int ix = k & 1;
            const int iy = k >> 1;
            const Vec2 p = placed(ix, iy);
            const float dx = xs[ix] - v[0].x;
            const float dy = ys[iy] - v[0].y;
            out[k].x = p.x;
            out[k].y = p.y;
            out[k].u = v[0].u + dudx * dx + dudy * dy;
            out[k].v = v[0].v + dvdx * dx + dvdy * dy;
        }
        pushQuad(texture, blend, out);
    };
    float xs[2];
    float ss[2];
    if (warp_.rigidColumns) {
        // Each cell of a column moves as the one below it, so the column's part of the quad is
        // one piece: its corners move by the offsets of the column's two lines, in proportion.
        const std::vector<Vec2>& moved = warp_.columnOffsets;
        const float ys[2] = {y0, y1};
        for (int i = i0; i < i1; ++i) {
            if (!columnPart(i, xs, ss)) {
                continue;
            }
            const Vec2 shift[2] = {along(moved[i], moved[i + 1], ss[0]),
                                   along(moved[i], moved[i + 1], ss[1])};
            emitPiece(xs, ys, [&](int ix, int iy) {
                return Vec2{xs[ix] + shift[ix].x, ys[iy] + shift[ix].y};
            });
        }
        return;
    }
    for (int j = j0; j < j1; ++j) {
        const float cy0 = lineY(j);
        const float cy1 = lineY(j + 1);
        const float ys[2] = {std::max(cy0, y0), std::min(cy1, y1)};
        if (ys[0] >= ys[1]) {
            continue;
        }
        // Where the piece's bottom and top lie across the cell, 0 to 1; a whole cell takes
        // its corners exactly.
        const float ts[2] = {ys[0] == cy0 ? 0.0f : (ys[0] - cy0) / (cy1 - cy0),
                             ys[1] == cy1 ? 1.0f : (ys[1] - cy0) / (cy1 - cy0)};
        for (int i = i0; i < i1; ++i) {
            if (!columnPart(i, xs, ss)) {
                continue;
            }
            const Vec2 bl = at(i, j), br = at(i + 1, j), tl = at(i, j + 1), tr = at(i + 1, j + 1);
            // A piece's corner on a cell's edge is worked out from that edge's two ends
            // alone, and one at its end is that end itself, so neighbouring pieces meet
            // exactly and the distorted picture has no cracks.
            emitPiece(xs, ys, [&](int ix, int iy) {
                return along(along(bl, br, ss[ix]), along(tl, tr, ss[ix]), ts[iy]);
            });
        }
    }
}

Image Renderer::readPixels() {
    flush();
    if (!levels_.empty()) {
        resolveClear();
    }
    const Level& current = levels_.empty() ? Level{} : levels_.back();
    Image image =
        readFramebuffer(*gl_, 0, 0, current.view.viewport.width, current.view.viewport.height);
    if (current.fbo == 0) {
        for (size_t i = 3; i < image.rgba.size(); i += 4) {
            image.rgba[i] = 255;
        }
    }
    return image;
}

}  // namespace engine
