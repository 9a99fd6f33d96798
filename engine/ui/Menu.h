#pragma once

#include <memory>
#include <vector>

#include "engine/scene/Layer.h"
#include "engine/ui/MenuItem.h"

namespace engine {

// Holds menu items and turns touches into item presses: a touch that goes down on an enabled,
// visible item is claimed and swallowed, the item under the finger shows its selected picture,
// and releasing over that same item activates it. A touch that misses every item passes on to
// whatever lies below. Full window, placed by its bottom-left corner like a layer, so item
// positions are the positions of the layer the menu sits on.
class Menu : public Layer {
  public:
    Menu();
    static std::shared_ptr<Menu> create(std::vector<std::shared_ptr<MenuItem>> items = {});

    void addItem(std::shared_ptr<MenuItem> item, int z = 0, int tag = kNoTag);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    // A press in progress is dropped when the menu leaves the screen.
    void onExit() override { cancelled(); }

  private:
    bool began(const Touch& touch);
    void moved(const Touch& touch);
    void ended(const Touch& touch);
    void cancelled();
    // The topmost enabled, visible item under the point, or nullptr.
    std::shared_ptr<MenuItem> itemAt(Vec2 world) const;

    std::weak_ptr<MenuItem> pressed_;
    bool tracking_ = false;
    bool enabled_ = true;
};

}  // namespace engine
