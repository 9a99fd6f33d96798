/*
 * Gives a node a swallowing touch listener that claims a touch only if it begins inside the node's
 * bounding box while the flag is set. Node and flag are captured by reference, so both must live
 * as long as the listener.
 */
#include "play/TapClaim.h"

#include "engine/base/Log.h"

using namespace engine;

TouchListener* addTapClaim(Node& node, const bool& touchable,
                           std::function<void(const Touch&)> tapped) {
    TouchListener listener;
    listener.swallowsTouches = true;
    // Two pointers: small enough to live inside the std::function, so nothing is allocated.
    listener.onBegan = [&node, &touchable](const Touch& touch) {
        const Node* parent = node.parent();
        if (parent == nullptr || !touchable) {
            return false;
        }
        if (!node.boundingBox().contains(parent->toLocal(touch.location))) {
            return false;
        }
        logDebug("touch began");
        return true;
    };
    listener.onEnded = std::move(tapped);
    return node.addTouchListener(std::move(listener));
}
