#pragma once

// Finding things on a running screen and touching them the way a finger would. Header-only:
// every binary that includes it already links the runtime's scene and menu libraries.

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/image/SpriteFrameCache.h"
#include "engine/scene/Node.h"
#include "engine/scene/SceneRunner.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/MenuItem.h"

namespace testing_support {

// Where a node lies in design points (axis-aligned; the screens rotate no touchable node).
inline engine::Rect worldBox(const engine::Node& node) {
    const engine::Size size = node.contentSize();
    const engine::Vec2 corners[] = {node.toWorld({0, 0}), node.toWorld({size.width, 0}),
                                    node.toWorld({0, size.height}),
                                    node.toWorld({size.width, size.height})};
    float x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const engine::Vec2& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

inline engine::Vec2 centreOf(const engine::Node& node) {
    const engine::Rect box = worldBox(node);
    return {box.midX(), box.midY()};
}

// Every node of the tree below `root` (depth first, in drawing order) that passes `keep`.
inline void collectNodes(const engine::Node& root,
                         const std::function<bool(const engine::Node&)>& keep,
                         std::vector<const engine::Node*>& out) {
    for (const auto& child : root.children()) {
        if (keep(*child)) {
            out.push_back(child.get());
        }
        collectNodes(*child, keep, out);
    }
}

// Whether a sprite shows that picture file or that frame of the shared atlas (or the plain
// stand-in of a button whose frame is missing).
inline bool shows(const engine::Node* node, const std::string& name) {
    const auto* sprite = dynamic_cast<const engine::Sprite*>(node);
    if (sprite == nullptr) {
        return false;
    }
    if (sprite->frame()) {
        return sprite->frame() == engine::SpriteFrameCache::shared().find(name);
    }
    const auto& texture = sprite->texture();
    return texture && (texture->name() == name || texture->name() == engine::kStandInPrefix + name);
}

// The visible menu item drawn with that picture or frame (the last one drawn, so the one on
// top), or nullptr when the screen has none.
inline const engine::MenuItem* findItem(const engine::Node& root, const std::string& name) {
    std::vector<const engine::Node*> items;
    collectNodes(
        root,
        [&name](const engine::Node& n) {
            const auto* item = dynamic_cast<const engine::MenuItem*>(&n);
            return item != nullptr && item->visibleInTree() && shows(item->normalImage(), name);
        },
        items);
    return items.empty() ? nullptr : static_cast<const engine::MenuItem*>(items.back());
}

// Taps the middle of that item; false when the screen has no such item.
inline bool tapItem(const engine::Node& root, const std::string& name) {
    const engine::MenuItem* item = findItem(root, name);
    if (item == nullptr) {
        return false;
    }
    engine::SceneRunner::shared().tap(centreOf(*item));
    return true;
}

// World boxes of every visible menu item below `root`.
inline std::vector<engine::Rect> itemBoxes(const engine::Node& root) {
    std::vector<const engine::Node*> items;
    collectNodes(
        root,
        [](const engine::Node& n) {
            return dynamic_cast<const engine::MenuItem*>(&n) != nullptr && n.visibleInTree();
        },
        items);
    std::vector<engine::Rect> boxes;
    for (const engine::Node* item : items) {
        boxes.push_back(worldBox(*item));
    }
    return boxes;
}

// A point on `node` that none of `above` covers, if there is one.
inline std::optional<engine::Vec2> clearPointOf(const engine::Node& node,
                                                const std::vector<engine::Rect>& above) {
    const engine::Rect box = worldBox(node);
    for (int gx = 1; gx < 6; ++gx) {
        for (int gy = 1; gy < 6; ++gy) {
            const engine::Vec2 p{box.minX() + box.size.width * static_cast<float>(gx) / 6,
                                 box.minY() + box.size.height * static_cast<float>(gy) / 6};
            if (std::none_of(above.begin(), above.end(),
                             [p](const engine::Rect& r) { return r.contains(p); })) {
                return p;
            }
        }
    }
    return std::nullopt;
}

}  // namespace testing_support
