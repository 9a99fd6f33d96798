/*
 * Builds buttons from pictures, atlas frames, labels or other nodes, and buttons that step through
 * a list of sub-items. The button factories all end in createWithNodes, which adds the normal and
 * selected nodes as children; when the normal picture or frame cannot be had, a plate drawn in
 * code takes its place. Pressing and letting go only flip a flag and switch which child is
 * visible. Activation is separate: it runs the callback, and a toggle first moves on to its next
 * sub-item.
 */
#include "engine/ui/MenuItem.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/image/SpriteFrameCache.h"
#include "engine/image/TextureCache.h"
#include "engine/scene/Sprite.h"

namespace engine {

MenuItem::MenuItem() {
    setAnchor({0.5f, 0.5f});
}

std::shared_ptr<MenuItem> MenuItem::createWithImages(const std::string& normalFile,
                                                     const std::string& selectedFile,
                                                     Callback callback) {
    auto normal = Sprite::create(normalFile);
    if (!normal) {
        return createStandIn(normalFile, std::move(callback));
    }
    std::shared_ptr<Sprite> selected;
    if (!selectedFile.empty()) {
        selected = Sprite::create(selectedFile);
    }
    return createWithNodes(std::move(normal), std::move(selected), std::move(callback));
}

namespace {

// The stand-in of a button whose picture is missing: a rounded plate of the picture's size (as
// its frame list gave it for an atlas frame, else 200 x 80), dark enough for the white text the
// screens lay on their buttons, with a light rim; a square one (the close buttons) carries a cross.
std::shared_ptr<Sprite> standInButton(const std::string& frame) {
    Size size = SpriteFrameCache::shared().unloadedFrameSize(frame);
    // Written as a negated test so that a zero, tiny or NaN size on either side falls back to the
    // default.
    if (!(size.width >= 16 && size.height >= 16)) {
        size = {200, 80};
    }
    // Each side is capped on its own, which bounds the pixel buffer: 1000 x 200 becomes 512 x 200.
    const int w = static_cast<int>(std::min(size.width, 512.0f));
    const int h = static_cast<int>(std::min(size.height, 512.0f));
    const bool cross = w == h;
    // Named after the frame (which names one size), so that tools can tell what it stands for.
    const std::string key = std::string(kStandInPrefix) + frame;
    auto& cache = TextureCache::shared();
    // The plate is drawn only when the cache has no picture under this key; otherwise the sprite
    // reuses the cached texture.
    std::shared_ptr<Texture> picture = cache.find(key);
    if (!picture) {
        Image image;
        image.width = w;
        image.height = h;
        image.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
        // The radius never exceeds half the shorter side, which keeps the lower bound of the
        // clamps below from passing the upper one. A 20 x 20 plate gets 10, a 200 x 80 plate gets
        // 16.
        const float radius = std::min(16.0f, std::min(w, h) * 0.5f);
        const float rim = 4;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Distance inside the rounded rectangle's edge (negative outside).
                const float px = x + 0.5f, py = y + 0.5f;
                // The nearest point of the inner rectangle that holds the corner centres. On a 200
                // x 80 plate, pixel (0, 0) is about 21.9 from (16, 16), so inside is about -5.9
                // and the pixel stays transparent; pixel (0, 40) is 15.5 away, so inside is 0.5.
                const float cx = std::clamp(px, radius, w - radius);
                const float cy = std::clamp(py, radius, h - radius);
                const float inside = radius - std::hypot(px - cx, py - cy);
                if (inside <= 0) {
                    continue;
                }
                uint8_t* p = &image.rgba[(static_cast<size_t>(y) * w + x) * 4];
                bool light = inside < rim;
                if (cross) {
                    const float u = px - w * 0.5f, v = py - h * 0.5f;
                    const float arm = w * 0.28f;
                    // The two diagonals through the centre, cut off at the arm length: on a 100 x
                    // 100 plate they reach 28 pixels from the centre along each axis.
                    light = light || (std::abs(u) < arm && std::abs(v) < arm &&
                                      (std::abs(u - v) < 5 || std::abs(u + v) < 5));
                }
                const uint8_t rgb[3] = {static_cast<uint8_t>(light ? 250 : 150),
                                        static_cast<uint8_t>(light ? 236 : 76),
                                        static_cast<uint8_t>(light ? 210 : 40)};
                p[0] = rgb[0];
                p[1] = rgb[1];
                p[2] = rgb[2];
                // The outermost pixel fades the edge: an inside of 0.5 gives alpha 127, and 1 or
                // more is opaque.
                p[3] = static_cast<uint8_t>(std::min(1.0f, inside) * 255);
            }
        }
        picture = cache.add(key, std::move(image));
    }
    return Sprite::createWithTexture(std::move(picture));
}

}  // namespace

std::shared_ptr<MenuItem> MenuItem::createStandIn(const std::string& picture, Callback callback) {
    auto normal = standInButton(picture);
    // Asks for the same key as the normal sprite, so the pressed look needs no second picture,
    // only the darker tint set below.
    auto pressed = standInButton(picture);
    if (!normal || !pressed) {
        return nullptr;
    }
    pressed->setColor({190, 190, 190});
    return createWithNodes(std::move(normal), std::move(pressed), std::move(callback));
}

std::shared_ptr<MenuItem> MenuItem::createWithFrameNames(const std::string& normalFrame,
                                                         const std::string& selectedFrame,
                                                         Callback callback) {
    auto normal = Sprite::createWithFrameName(normalFrame);
    if (!normal) {
        return createStandIn(normalFrame, std::move(callback));
    }
    std::shared_ptr<Sprite> selected;
    if (!selectedFrame.empty()) {
        selected = Sprite::createWithFrameName(selectedFrame);
    }
    return createWithNodes(std::move(normal), std::move(selected), std::move(callback));
}

std::shared_ptr<MenuItem> MenuItem::createWithNodes(std::shared_ptr<Node> normal,
                                                    std::shared_ptr<Node> selected,
                                                    Callback callback) {
    if (!normal) {
        logWarning("menu item without a normal picture");
        return nullptr;
    }
    // The item must be owned by a shared_ptr, because runCallback calls shared_from_this.
    auto item = std::make_shared<MenuItem>();
    item->setImages(std::move(normal), std::move(selected));
    item->callback_ = std::move(callback);
    return item;
}

std::shared_ptr<MenuItem> MenuItem::createWithLabel(std::shared_ptr<Label> label,
                                                    Callback callback) {
    return createWithNodes(std::move(label), nullptr, std::move(callback));
}

void MenuItem::setImages(std::shared_ptr<Node> normal, std::shared_ptr<Node> selected) {
    // The pictures fill the item from its bottom-left corner.
    for (Node* n : {normal.get(), selected.get()}) {
        if (n != nullptr) {
            n->setAnchor({0, 0});
            n->setPosition({0, 0});
        }
    }
    // Copied, not moved, because both parameters are still needed for addChild below.
    normal_ = normal;
    selectedImage_ = selected;
    addChild(std::move(normal));
    if (selected) {
        addChild(std::move(selected));
    }
    showImages();
}

// The size follows the normal picture even while the selected one shows, so pressing does not
// resize the item.
Size MenuItem::contentSize() const {
    return normal_ ? normal_->contentSize() : Node::contentSize();
}

void MenuItem::showImages() {
    // Without a selected picture the normal one stays visible, so a pressed item never goes blank.
    bool pressedLook = selected_ && selectedImage_;
    if (normal_) {
        normal_->setVisible(!pressedLook);
    }
    if (selectedImage_) {
        selectedImage_->setVisible(pressedLook);
    }
}

void MenuItem::select() {
    selected_ = true;
    showImages();
}

void MenuItem::unselect() {
    selected_ = false;
    showImages();
}

void MenuItem::runCallback() {
    if (!callback_) {
        return;
    }
    // The callback may remove this item or replace the callback: keep both alive while it
    // runs (moved, not copied, so that a press allocates nothing).
    auto keep = shared_from_this();
    Callback call = std::move(callback_);
    call(*this);
    // The old callback goes back only if the call did not install a new one, which would otherwise
    // be overwritten.
    if (!callback_) {
        callback_ = std::move(call);
    }
}

void MenuItem::activate() {
    if (enabled_) {
        runCallback();
    }
}

// --- ToggleItem ------------------------------------------------------------------------------

std::shared_ptr<ToggleItem> ToggleItem::create(std::vector<std::shared_ptr<MenuItem>> items,
                                               Callback callback) {
    // Nulls go first, so a list holding nothing but nulls counts as empty and the loops below can
    // use each entry unchecked.
    std::erase(items, nullptr);
    if (items.empty()) {
        logWarning("toggle item without sub-items");
        return nullptr;
    }
    auto toggle = std::make_shared<ToggleItem>();
    for (auto& item : items) {
        item->setAnchor({0, 0});
        item->setPosition({0, 0});
        toggle->addChild(item);
    }
    toggle->items_ = std::move(items);
    toggle->setCallback(std::move(callback));
    toggle->showSelected();
    return toggle;
}

// An index past the end is ignored and the current choice stays, which keeps index_ valid for the
// unchecked lookups elsewhere. The callback does not run here.
void ToggleItem::setSelectedIndex(std::size_t index) {
    if (index < items_.size()) {
        index_ = index;
        showSelected();
    }
}

void ToggleItem::showSelected() {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        items_[i]->setVisible(i == index_);
    }
}

Size ToggleItem::contentSize() const {
    return items_.empty() ? Node::contentSize() : items_[index_]->contentSize();
}

// The press is passed on to the sub-item on show, since the toggle's own pictures are its
// sub-items.
void ToggleItem::select() {
    MenuItem::select();
    if (auto* item = selectedItem()) {
        item->select();
    }
}

void ToggleItem::unselect() {
    MenuItem::unselect();
    if (auto* item = selectedItem()) {
        item->unselect();
    }
}

void ToggleItem::activate() {
    if (!enabled() || items_.empty()) {
        return;
    }
    // Must come before the index moves: otherwise the sub-item being left would keep its pressed
    // look and show it when its turn comes round again.
    items_[index_]->unselect();
    // Wraps to the first after the last: with three sub-items, index 2 goes to 0.
    index_ = (index_ + 1) % items_.size();
    showSelected();
    // Runs last, so the callback already sees the new index. It is the toggle's own callback;
    // those of the sub-items are not run.
    runCallback();
}

}  // namespace engine
