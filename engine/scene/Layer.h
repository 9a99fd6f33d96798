#pragma once

#include <memory>

#include "engine/scene/Node.h"

namespace engine {

// A full-window node that screens derive from: as big as the window (design points), placed by
// its bottom-left corner, scaling and turning about its centre.
class Layer : public Node {
  public:
    Layer();
    static std::shared_ptr<Layer> create() { return std::make_shared<Layer>(); }
    NodeKind kind() const override { return NodeKind::Layer; }
};

}  // namespace engine
