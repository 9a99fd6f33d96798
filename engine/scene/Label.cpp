#include "engine/scene/Label.h"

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

void Label::render() const {
    dirty_ = false;
    texture_.reset();
    renderedSize_ = {};
    auto rendered = TextRenderer::render(text_, style_);
    if (!rendered) {
        return;  // the renderer has logged why
    }
    renderedSize_ = rendered->contentSize;
    if (rendered->image.width > 0 && rendered->image.height > 0) {
        texture_ = std::make_shared<Texture>("label:" + text_, std::move(rendered->image));
    }
}

}  // namespace engine
