#include "engine/scene/Label.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/image/TextureCache.h"

namespace engine {

Label::Label() {
    setAnchor({0.5f, 0.5f});
}

std::shared_ptr<Label> Label::create(std::string text, TextStyle style) {
    auto label = std::make_shared<Label>();
    label->text_ = std::move(text);
    label->style_ = std::move(style);
    return label;
}

std::shared_ptr<Label> Label::create(std::string text, const std::string& fontFile,
                                     float fontSize) {
    TextStyle style;
    style.fontFile = fontFile;
    style.fontSize = fontSize;
    return create(std::move(text), std::move(style));
}

void Label::setText(std::string text) {
    if (text != text_) {
        text_ = std::move(text);
        dirty_ = true;
    }
}

void Label::setStyle(TextStyle style) {
    style_ = std::move(style);
    dirty_ = true;
}

Size Label::contentSize() const {
    if (dirty_) {
        render();
    }
    return renderedSize_;
}

const std::shared_ptr<Texture>& Label::texture() const {
    if (dirty_) {
        render();
    }
    return texture_;
}

Rect Label::inkRect() const {
    const std::shared_ptr<Texture>& picture = texture();
    if (!picture) {
        return {};
    }
    const Size size = contentSize();
    const Size whole = picture->textPixels;
    if (whole.width <= 0 || whole.height <= 0) {
        return {0, 0, size.width, size.height};
    }
    // The picture keeps a ring of one blank pixel round the ink where the whole text had room
    // for it; a part at the whole text's edge may have none.
    Rect part = picture->textPart;
    if (part.size.width <= 1 && part.size.height <= 1) {
        return {};  // no ink: one blank pixel was kept
    }
    const float left = part.minX() > 0 ? 1.0f : 0.0f;
    const float top = part.minY() > 0 ? 1.0f : 0.0f;
    const float right = part.maxX() < whole.width ? 1.0f : 0.0f;
    const float bottom = part.maxY() < whole.height ? 1.0f : 0.0f;
    part = {part.minX() + left, part.minY() + top, part.size.width - left - right,
            part.size.height - top - bottom};
    const float sx = size.width / whole.width;
    const float sy = size.height / whole.height;
    return {part.minX() * sx, (whole.height - part.maxY()) * sy, part.size.width * sx,
            part.size.height * sy};
}

namespace {

// The cache's name for a text in a style: the style first, its font's name counted out, so
// that no two texts or styles share one.
std::string textureKey(const std::string& text, const TextStyle& style) {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "|%g|%gx%g|%d|%d]:", static_cast<double>(style.fontSize),
                  static_cast<double>(style.dimensions.width),
                  static_cast<double>(style.dimensions.height), static_cast<int>(style.align),
                  static_cast<int>(style.verticalAlign));
    return "label[" + std::to_string(style.fontFile.size()) + ":" + style.fontFile + numbers + text;
}

// The text's pixels cut down to the box round its ink, grown by a ring of blank (white, no
// alpha) so that filtering at the box's edge reads what the whole picture would have given;
// where the box leaves blank out, the text drawn would not have changed a pixel. Returns the
// box, in pixels of the whole text from its top left.
Rect cutToInk(Image& image) {
    const int w = image.width;
    const int h = image.height;
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int y = 0; y < h; ++y) {
        const uint8_t* alpha = image.rgba.data() + static_cast<size_t>(y) * w * 4 + 3;
        for (int x = 0; x < w; ++x) {
            if (alpha[static_cast<size_t>(x) * 4] != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = y;
            }
        }
    }
    if (x1 < 0) {
        x0 = y0 = x1 = y1 = 0;  // no ink at all: one blank pixel serves
    } else {
        x0 = std::max(0, x0 - 1);
        y0 = std::max(0, y0 - 1);
        x1 = std::min(w - 1, x1 + 1);
        y1 = std::min(h - 1, y1 + 1);
    }
    const int partW = x1 - x0 + 1;
    const int partH = y1 - y0 + 1;
    if (partW < w || partH < h) {
        // Rows move forward only, so the part is packed in place.
        const size_t rowBytes = static_cast<size_t>(partW) * 4;
        for (int y = 0; y < partH; ++y) {
            std::memmove(image.rgba.data() + rowBytes * y,
                         image.rgba.data() + (static_cast<size_t>(y0 + y) * w + x0) * 4, rowBytes);
        }
        image.rgba.resize(rowBytes * partH);
        image.rgba.shrink_to_fit();
        image.width = partW;
        image.height = partH;
    }
    return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(partW),
            static_cast<float>(partH)};
}

}  // namespace

void Label::render() const {
    dirty_ = false;
    auto& cache = TextureCache::shared();
    // A text this label showed before stays in the cache only while another label shows it.
    if (texture_) {
        const std::string old = texture_->name();
        const Texture* picture = texture_.get();
        texture_.reset();
        cache.removeIfUnused(old, picture);
    }
    renderedSize_ = {};
    const std::string key = textureKey(text_, style_);
    // Labels of the same text and style (a list's rows, a screen entered again) share one
    // picture; the cache keeps it with the rest once nobody shows it.
    if (auto shared = cache.find(key)) {
        texture_ = std::move(shared);
        renderedSize_ = texture_->textBox;
        return;
    }
    auto rendered = TextRenderer::render(text_, style_);
    if (!rendered) {
        return;  // the renderer has logged why
    }
    renderedSize_ = rendered->contentSize;
    Image& image = rendered->image;
    if (image.width > 0 && image.height > 0) {
        const Size whole{static_cast<float>(image.width), static_cast<float>(image.height)};
        const Rect part = cutToInk(image);
        texture_ = cache.add(key, std::move(image));
        texture_->textBox = renderedSize_;
        texture_->textPixels = whole;
        texture_->textPart = part;
        texture_->remakeable = true;  // from the text, should the renderer let the pixels go
    }
}

}  // namespace engine
