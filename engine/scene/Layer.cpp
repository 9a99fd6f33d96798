/*
 * Sets up the window-sized nodes: layers and scenes read the window size once, when constructed,
 * and pivot about their centre.
 */
#include "engine/scene/Layer.h"

#include "engine/scene/ColorLayer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneRunner.h"

namespace engine {

Layer::Layer() {
    setAnchor({0.5f, 0.5f});
    setAnchorIsPivotOnly(true);
    setContentSize(SceneRunner::shared().windowSize());
}

Scene::Scene() {
    setAnchor({0.5f, 0.5f});
    setAnchorIsPivotOnly(true);
    setContentSize(SceneRunner::shared().windowSize());
}

ColorLayer::ColorLayer(Color4B color) {
    setColor({color.r, color.g, color.b});
    setOpacity(color.a);
}

std::shared_ptr<ColorLayer> ColorLayer::create(Color4B color, Size size) {
    auto layer = std::make_shared<ColorLayer>(color);
    // Replaces the window size set by the Layer constructor, which also moves the pivot to the new
    // centre.
    layer->setContentSize(size);
    return layer;
}

}  // namespace engine
