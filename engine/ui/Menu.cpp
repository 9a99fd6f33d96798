/*
 * Follows one finger from touch-down to release and passes the outcome to the items as select,
 * unselect and activate calls. tracking_ says that a touch is claimed, while pressed_ holds the
 * item under it and may be empty in between. Release, cancel and leaving the screen clear both.
 */
#include "engine/ui/Menu.h"

namespace engine {

Menu::Menu() {
    TouchListener listener;
    listener.swallowsTouches = true;
    // Handlers run only while the menu is attached (alive and running), so `this` is valid.
    listener.onBegan = [this](const Touch& t) { return began(t); };
    listener.onMoved = [this](const Touch& t) { moved(t); };
    listener.onEnded = [this](const Touch& t) { ended(t); };
    listener.onCancelled = [this](const Touch&) { cancelled(); };
    addTouchListener(std::move(listener));
}

std::shared_ptr<Menu> Menu::create(std::vector<std::shared_ptr<MenuItem>> items) {
    auto menu = std::make_shared<Menu>();
    for (auto& item : items) {
        menu->addItem(std::move(item));
    }
    return menu;
}

void Menu::addItem(std::shared_ptr<MenuItem> item, int z, int tag) {
    addChild(std::move(item), z, tag);
}

std::shared_ptr<MenuItem> Menu::itemAt(Vec2 world) const {
    const auto& kids = children();
    // Runs from the last child to the first, so the later of two overlapping items wins; a
    // disabled or hidden item is passed over and the one beneath can answer.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto item = std::dynamic_pointer_cast<MenuItem>(*it);
        if (item && item->visible() && item->enabled() && item->hitTest(world)) {
            return item;
        }
    }
    return nullptr;
}

bool Menu::began(const Touch& touch) {
    if (tracking_ || !enabled_ || !visibleInTree()) {
        return false;  // one finger at a time
    }
    auto item = itemAt(touch.location);
    if (!item) {
        return false;
    }
    tracking_ = true;
    pressed_ = item;
    item->select();
    return true;
}

void Menu::moved(const Touch& touch) {
    auto under = itemAt(touch.location);
    auto current = pressed_.lock();
    if (under == current) {
        return;
    }
    if (current) {
        current->unselect();
    }
    // Becomes empty when the finger slides off. tracking_ stays set, so sliding onto an item
    // again, even another one, presses it.
    pressed_ = under;
    if (under) {
        under->select();
    }
}

void Menu::ended(const Touch& touch) {
    tracking_ = false;
    auto current = pressed_.lock();
    pressed_.reset();
    if (!current) {
        return;
    }
    current->unselect();
    // Looked up afresh, so an item disabled or hidden during the press is not activated.
    if (itemAt(touch.location) == current) {
        current->activate();
    }
}

void Menu::cancelled() {
    tracking_ = false;
    if (auto current = pressed_.lock()) {
        current->unselect();
    }
    pressed_.reset();
}

}  // namespace engine
