#include "play/kit/WindowParts.h"

#include "engine/scene/NineSliceSprite.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace window_parts {

void addFrame(Node& parent, Size size, Vec2 at) {
    auto frame = NineSliceSprite::createWithFrameName("window_waku.png", Rect{60, 60, 60, 60});
    // Without its frame picture the window simply goes unframed; the caller is not told.
    if (!frame) {
        return;
    }
    frame->setContentSize(size);
    frame->setPosition(at);
    parent.addChild(frame);
}

std::shared_ptr<Label> label(const std::string& text, float size, Color3B color, float wrapWidth) {
    TextStyle style;
    style.fontFile = kFont;
    style.fontSize = size;
    if (wrapWidth > 0) {
        // Only the width is fixed; the height of 0 sets no limit on the lines.
        style.dimensions = {wrapWidth, 0};
    }
    style.align = TextAlign::Center;
    auto made = Label::create(text, style);
    made->setColor(color);
    return made;
}

std::shared_ptr<Menu> addAlone(Node& parent, std::shared_ptr<MenuItem> item, int z, int tag) {
    auto menu = Menu::create();
    // A null item still gives an empty menu, added and returned, so callers get a menu either way.
    if (item) {
        menu->addItem(std::move(item));
    }
    menu->setPosition({0, 0});
    parent.addChild(menu, z, tag);
    return menu;
}

namespace {

std::shared_ptr<MenuItem> pressable(const std::string& picture, std::shared_ptr<Sprite> normal,
                                    std::shared_ptr<Sprite> pressed, MenuItem::Callback callback) {
    if (!normal) {
        return MenuItem::createStandIn(picture, std::move(callback));
    }
    if (pressed) {
        pressed->setScale(0.95f);
        pressed->setColor({166, 166, 166});
    }
    return MenuItem::createWithNodes(std::move(normal), std::move(pressed), std::move(callback));
}

}  // namespace

std::shared_ptr<MenuItem> pressableImage(const std::string& file, MenuItem::Callback callback) {
    // Two sprites of one picture, because the pressed one gets its own scale and tint.
    return pressable(file, Sprite::create(file), Sprite::create(file), std::move(callback));
}

std::shared_ptr<MenuItem> pressableFrame(const std::string& frame, MenuItem::Callback callback) {
    return pressable(frame, Sprite::createWithFrameName(frame), Sprite::createWithFrameName(frame),
                     std::move(callback));
}

}  // namespace window_parts
