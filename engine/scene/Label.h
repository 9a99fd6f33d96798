#pragma once

#include <memory>
#include <string>

#include "engine/image/Texture.h"
#include "engine/scene/Node.h"
#include "engine/text/TextRenderer.h"

namespace engine {

// Text in a TTF font (or the system font when the style names none). The text is laid out and
// rasterised when its size or picture is first needed, and again only after the text or the
// style changes. Drawn in the node's colour (white by default).
class Label : public Node {
  public:
    Label();
    static std::shared_ptr<Label> create(std::string text, TextStyle style);
    static std::shared_ptr<Label> create(std::string text, const std::string& fontFile,
                                         float fontSize);
    NodeKind kind() const override { return NodeKind::Label; }

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const TextStyle& style() const { return style_; }
    void setStyle(TextStyle style);

    // The laid-out size (the style's dimensions where fixed); zero when the font cannot be
    // opened.
    Size contentSize() const override;
    // The rasterised text (white glyphs in alpha), or nullptr for an empty text or a font that
    // cannot be opened.
    const std::shared_ptr<Texture>& texture() const;
    // The box round the text's ink inside its content rectangle (node space); empty when the
    // text draws nothing.
    Rect inkRect() const;

  private:
    void render() const;

    std::string text_;
    TextStyle style_;
    mutable bool dirty_ = true;
    mutable Size renderedSize_;
    mutable std::shared_ptr<Texture> texture_;
};

}  // namespace engine
