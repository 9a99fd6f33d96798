/*
 * Builds pictures, labels and buttons in one pattern: create the node, set its anchor and
 * position, hand it to the parent, then return a plain pointer for further changes. That pointer
 * owns nothing, so it is good only while the node lives. makeLabel() and makeBlankItem() just
 * create; addLabel() and addButton() attach what they are given.
 */
#include "menus/MenuKit.h"

#include "engine/actions/Actions.h"
#include "engine/scene/SceneRunner.h"
#include "engine/ui/Menu.h"
#include "play/kit/WindowParts.h"

using namespace engine;

namespace menu_kit {

ScreenFrame ScreenFrame::current() {
    const auto& runner = SceneRunner::shared();
    return {runner.visibleSize(), runner.visibleOrigin(), runner.windowSize()};
}

Sprite* addPicture(Node& parent, const std::string& file, Vec2 at, Vec2 anchor, int z, int tag) {
    auto sprite = Sprite::create(file);
    if (!sprite) {
        return nullptr;
    }
    sprite->setAnchor(anchor);
    sprite->setPosition(at);
    // Taken before the move, after which `sprite` may no longer hold the node.
    Sprite* raw = sprite.get();
    parent.addChild(std::move(sprite), z, tag);
    return raw;
}

std::shared_ptr<Label> makeLabel(const std::string& text, float size, Color3B color,
                                 float wrapWidth, TextAlign align) {
    TextStyle style;
    style.fontFile = kFont;
    style.fontSize = size;
    style.dimensions = {wrapWidth, 0};
    style.align = align;
    auto label = Label::create(text, style);
    label->setColor(color);
    return label;
}

Label* addLabel(Node& parent, std::shared_ptr<Label> label, Vec2 at, Vec2 anchor) {
    label->setAnchor(anchor);
    label->setPosition(at);
    Label* raw = label.get();
    parent.addChild(std::move(label));
    return raw;
}

std::shared_ptr<MenuItem> makeBlankItem(Size size, MenuItem::Callback callback) {
    auto blank = Sprite::createBlank(size, {0, 0, 0});
    blank->setOpacity(0);
    return MenuItem::createWithNodes(std::move(blank), nullptr, std::move(callback));
}

MenuItem* addButton(Node& parent, std::shared_ptr<MenuItem> item, Vec2 at, Vec2 anchor, int z,
                    int tag) {
    if (!item) {
        // A failed creation can be passed straight in: no menu is made and the caller gets the
        // null back.
        return nullptr;
    }
    item->setAnchor(anchor);
    item->setPosition(at);
    MenuItem* raw = item.get();
    parent.addChild(Menu::create({std::move(item)}), z, tag);
    return raw;
}

void addWindowBorder(Node& parent, Size size, Vec2 at) {
    window_parts::addFrame(parent, size, at);
}

void blinkForever(Node& node) {
    // One cycle lasts 1 s, because the fades take 0 s and switch at once after each half-second
    // delay.
    node.runAction(repeatForever(sequence(delay(0.5), fadeOut(0), delay(0.5), fadeIn(0))));
}

}  // namespace menu_kit
