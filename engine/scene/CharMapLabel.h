#pragma once

#include <memory>
#include <string>

#include "engine/image/Texture.h"
#include "engine/scene/Node.h"

namespace engine {

// Text drawn from a picture of fixed-size cells, one character per cell in character-code order
// from `firstChar`, left to right and top to bottom. Only single-byte characters.
class CharMapLabel : public Node {
  public:
    CharMapLabel();
    // nullptr when the picture is missing.
    static std::shared_ptr<CharMapLabel> create(std::string text, const std::string& file,
                                                int cellWidth, int cellHeight, int firstChar);
    NodeKind kind() const override { return NodeKind::CharMapLabel; }

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::shared_ptr<Texture>& texture() const { return texture_; }
    Size cellSize() const { return cell_; }
    int firstChar() const { return firstChar_; }
    // The cell of a character in the texture (pixels from its top left); empty when the
    // picture has no cell for it.
    Rect glyphRect(char c) const;

  private:
    std::string text_;
    std::shared_ptr<Texture> texture_;
    Size cell_;
    int firstChar_ = 0;
};

}  // namespace engine
