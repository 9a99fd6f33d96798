/*
 * Builds tappable items from files, frames, nodes or labels and swaps their pictures as they are
 * pressed and released. The plain item's factories end in createWithNodes, which hands the
 * pictures to setImages; after that, select and unselect change a flag and showImages turns it
 * into visibility. A toggle uses whole items as its pictures instead: it forwards the pressed look
 * to the current one, and moves its index on before running its own callback through the shared
 * runCallback.
 */
#include "engine/ui/MenuItem.h"

#include "engine/base/Log.h"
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
        return nullptr;
    }
    std::shared_ptr<Sprite> selected;
    if (!selectedFile.empty()) {
        selected = Sprite::create(selectedFile);
    }
    return createWithNodes(std::move(normal), std::move(selected), std::move(callback));
}

std::shared_ptr<MenuItem> MenuItem::createWithFrameNames(const std::string& normalFrame,
                                                         const std::string& selectedFrame,
                                                         Callback callback) {
    auto normal = Sprite::createWithFrameName(normalFrame);
    if (!normal) {
        return nullptr;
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
    // Copied here because the arguments themselves are moved into addChild below; showImages needs
    // the members afterwards.
    normal_ = normal;
    selectedImage_ = selected;
    addChild(std::move(normal));
    if (selected) {
        addChild(std::move(selected));
    }
    showImages();
}

// Follows the normal picture even while the selected one is shown, so a press does not change the
// item's size.
Size MenuItem::contentSize() const {
    return normal_ ? normal_->contentSize() : Node::contentSize();
}

void MenuItem::showImages() {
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
    // Puts the callback back for the next press, unless the call installed a new one, which then
    // stays.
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
    // Goes first so that a list of nothing but null pointers is refused like an empty one.
    std::erase(items, nullptr);
    if (items.empty()) {
        logWarning("toggle item without sub-items");
        return nullptr;
    }
    auto toggle = std::make_shared<ToggleItem>();
    for (auto& item : items) {
        // Replaces the centred anchor from MenuItem's constructor, so that each sub-item fills the
        // toggle from its bottom-left corner.
        item->setAnchor({0, 0});
        item->setPosition({0, 0});
        toggle->addChild(item);
    }
    toggle->items_ = std::move(items);
    toggle->setCallback(std::move(callback));
    toggle->showSelected();
    return toggle;
}

// Changes what is shown without running the callback, unlike activate().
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

void ToggleItem::select() {
    // The base call keeps selected() right. A toggle made by create() has no pictures of its own,
    // so the visible change comes from the sub-item.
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
    // Released before the index moves, or this sub-item could still look pressed when its turn
    // comes round again.
    items_[index_]->unselect();
    // Wraps to the first: with two sub-items, index 0 goes to 1, and 1 goes to (1 + 1) % 2 = 0.
    index_ = (index_ + 1) % items_.size();
    showSelected();
    // Runs the toggle's own callback; the callbacks of the sub-items are not called here.
    runCallback();
}

}  // namespace engine
