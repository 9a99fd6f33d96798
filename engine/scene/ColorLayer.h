#pragma once

#include <memory>

#include "engine/scene/Layer.h"

namespace engine {

// A layer filled with one colour; the colour's alpha is the layer's opacity.
class ColorLayer : public Layer {
  public:
    explicit ColorLayer(Color4B color = {0, 0, 0, 0});
    // Full window unless a size is given.
    static std::shared_ptr<ColorLayer> create(Color4B color) {
        return std::make_shared<ColorLayer>(color);
    }
    static std::shared_ptr<ColorLayer> create(Color4B color, Size size);
    NodeKind kind() const override { return NodeKind::ColorLayer; }
};

}  // namespace engine
