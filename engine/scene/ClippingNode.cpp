/*
 * Passes each change of the node's running state on to its stencil, including when the stencil is
 * swapped. The stencil gets no parent link, so its scene transform has to be composed here.
 */
#include "engine/scene/ClippingNode.h"

#include <algorithm>

namespace engine {

std::shared_ptr<ClippingNode> ClippingNode::create(std::shared_ptr<Node> stencil) {
    auto node = std::make_shared<ClippingNode>();
    node->setStencil(std::move(stencil));
    return node;
}

void ClippingNode::setStencil(std::shared_ptr<Node> stencil) {
    if (stencil_ && running()) {
        stencil_->exitTree();
    }
    stencil_ = std::move(stencil);
    if (stencil_ && running()) {
        stencil_->enterTree();
    }
}

AffineTransform ClippingNode::stencilWorldTransform() const {
    if (!stencil_) {
        return worldTransform();
    }
    // The stencil's own transform applies first, then this node's chain up to the root.
    return worldTransform().after(stencil_->localTransform());
}

void ClippingNode::setAlphaThreshold(float threshold) {
    alphaThreshold_ = std::clamp(threshold, 0.0f, 1.0f);
}

void ClippingNode::onEnter() {
    if (stencil_) {
        stencil_->enterTree();
    }
}

void ClippingNode::onExit() {
    if (stencil_) {
        stencil_->exitTree();
    }
}

}  // namespace engine
