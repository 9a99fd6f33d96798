#pragma once

#include <memory>

#include "engine/scene/Node.h"

namespace engine {

// Shows its children only where its stencil is drawn (or only where it is not, when inverted).
// The stencil is not a child: it is placed in this node's space, owned by it, and enters and
// leaves the scene with it; only its shape matters (the frame loop does not run actions on it).
class ClippingNode : public Node {
  public:
    static std::shared_ptr<ClippingNode> create(std::shared_ptr<Node> stencil = nullptr);
    NodeKind kind() const override { return NodeKind::Clipping; }

    void setStencil(std::shared_ptr<Node> stencil);
    Node* stencil() const { return stencil_.get(); }
    // The stencil's transform to the scene.
    AffineTransform stencilWorldTransform() const;

    // Stencil pixels with an alpha above this (0..1) count as inside.
    float alphaThreshold() const { return alphaThreshold_; }
    void setAlphaThreshold(float threshold);
    bool inverted() const { return inverted_; }
    void setInverted(bool inverted) { inverted_ = inverted; }

    void onEnter() override;
    void onExit() override;

  private:
    std::shared_ptr<Node> stencil_;
    float alphaThreshold_ = 1;
    bool inverted_ = false;
};

}  // namespace engine
