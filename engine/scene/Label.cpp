#include "engine/scene/Label.h"

#include <cstdio>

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
    if (rendered->image.width > 0 && rendered->image.height > 0) {
        texture_ = cache.add(key, std::move(rendered->image));
        texture_->textBox = renderedSize_;
        texture_->remakeable = true;  // from the text, should the renderer let the pixels go
    }
}

}  // namespace engine
