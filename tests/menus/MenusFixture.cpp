/*
 * Finds nodes by what they show, so that tests can check a screen without reaching into its
 * members. The searches go through findAll() and return matches in tree order, empty if there are
 * none; sprites and menu items share one picture test.
 */
#include "tests/menus/MenusFixture.h"

#include "engine/image/SpriteFrameCache.h"

namespace menus_test {

namespace {

bool shows(const engine::Node* node, const std::string& picture) {
    auto* sprite = dynamic_cast<const engine::Sprite*>(node);
    if (!sprite) {
        return false;
    }
    // A sprite with a frame is matched by that frame alone, as its texture may be a sheet holding
    // many pictures.
    if (sprite->frame() && sprite->frame() == engine::SpriteFrameCache::shared().find(picture)) {
        return true;
    }
    return !sprite->frame() && sprite->texture() && sprite->texture()->name() == picture;
}

}  // namespace

std::vector<engine::Sprite*> spritesOf(engine::Node& root, const std::string& file) {
    return findAll<engine::Sprite>(root, [&](const engine::Sprite& s) { return shows(&s, file); });
}

std::vector<engine::Label*> labelsWith(engine::Node& root, const std::string& text) {
    return findAll<engine::Label>(root, [&](const engine::Label& l) { return l.text() == text; });
}

std::vector<engine::MenuItem*> itemsOf(engine::Node& root, const std::string& picture) {
    return findAll<engine::MenuItem>(
        root, [&](const engine::MenuItem& item) { return shows(item.normalImage(), picture); });
}

engine::Vec2 worldCentre(const engine::Node& node) {
    const auto size = node.contentSize();
    return node.toWorld({size.width / 2, size.height / 2});
}

}  // namespace menus_test
