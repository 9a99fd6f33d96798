/*
 * Maps characters onto a grid of equal cells in a texture. create() checks the cell size and loads
 * the picture before building the label, and glyphRect() relies on both for its divisions.
 */
#include "engine/scene/CharMapLabel.h"

#include "engine/base/Log.h"
#include "engine/image/TextureCache.h"

namespace engine {

CharMapLabel::CharMapLabel() {
    setAnchor({0.5f, 0.5f});
}

std::shared_ptr<CharMapLabel> CharMapLabel::create(std::string text, const std::string& file,
                                                   int cellWidth, int cellHeight, int firstChar) {
    if (cellWidth <= 0 || cellHeight <= 0) {
        logWarning("character map %s: cell %dx%d is empty", file.c_str(), cellWidth, cellHeight);
        return nullptr;
    }
    auto texture = TextureCache::shared().load(file);
    if (!texture) {
        return nullptr;
    }
    auto label = std::make_shared<CharMapLabel>();
    label->texture_ = std::move(texture);
    label->cell_ = {static_cast<float>(cellWidth), static_cast<float>(cellHeight)};
    label->firstChar_ = firstChar;
    // Comes after cell_ is set, because the content size is computed from it.
    label->setText(std::move(text));
    return label;
}

void CharMapLabel::setText(std::string text) {
    text_ = std::move(text);
    setContentSize({cell_.width * static_cast<float>(text_.size()), cell_.height});
}

Rect CharMapLabel::glyphRect(char c) const {
    // The cast keeps codes above 127 positive where char is signed.
    int index = static_cast<unsigned char>(c) - firstChar_;
    int columns = texture_->pixelsWide() / static_cast<int>(cell_.width);
    int rows = texture_->pixelsHigh() / static_cast<int>(cell_.height);
    if (index < 0 || columns <= 0 || index >= columns * rows) {
        return {};
    }
    // With firstChar 32 and 16 columns, 'A' (65) has index 33: column 1, row 2.
    return {static_cast<float>(index % columns) * cell_.width,
            static_cast<float>(index / columns) * cell_.height, cell_.width, cell_.height};
}

}  // namespace engine
