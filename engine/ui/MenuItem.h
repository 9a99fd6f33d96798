#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Label.h"
#include "engine/scene/Node.h"

namespace engine {

// The texture name of a button's stand-in: this, then the name of the frame it stands in for.
inline constexpr const char* kStandInPrefix = "stand-in:";

// A tappable thing inside a Menu: a normal picture, and optionally a selected one shown while
// a finger is down on the item. The menu calls activate() when a touch that went down on the
// item is released inside it. Anchored at its centre; as big as its normal picture.
class MenuItem : public Node {
  public:
    using Callback = std::function<void(MenuItem&)>;

    MenuItem();
    // From two pictures (files). A missing normal picture gets a built-in stand-in (see
    // createStandIn), so that a window never loses its way out; an empty or missing selected
    // picture leaves the item looking the same while pressed.
    static std::shared_ptr<MenuItem> createWithImages(const std::string& normalFile,
                                                      const std::string& selectedFile,
                                                      Callback callback);
    // From named frames of the sprite-frame cache; the same rules.
    static std::shared_ptr<MenuItem> createWithFrameNames(const std::string& normalFrame,
                                                          const std::string& selectedFrame,
                                                          Callback callback);
    // The stand-in for a button whose picture (file or frame) is missing: a plain rounded plate
    // of the picture's size when a frame list gave it (else 200 x 80), a cross on a square one
    // (the close buttons), for the screen's own label to lie on; greyed while pressed. Its
    // texture is named kStandInPrefix + the picture's name.
    static std::shared_ptr<MenuItem> createStandIn(const std::string& picture, Callback callback);
    // From any nodes (sprites); nullptr when `normal` is.
    static std::shared_ptr<MenuItem> createWithNodes(std::shared_ptr<Node> normal,
                                                     std::shared_ptr<Node> selected,
                                                     Callback callback);
    // A label as the item (it does not change while pressed).
    static std::shared_ptr<MenuItem> createWithLabel(std::shared_ptr<Label> label,
                                                     Callback callback);

    void setCallback(Callback callback) { callback_ = std::move(callback); }
    bool enabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    // True while a finger is down on it.
    bool selected() const { return selected_; }

    Node* normalImage() const { return normal_.get(); }
    Node* selectedImage() const { return selectedImage_.get(); }

    // Called by the menu.
    virtual void select();
    virtual void unselect();
    virtual void activate();

    Size contentSize() const override;

  protected:
    void setImages(std::shared_ptr<Node> normal, std::shared_ptr<Node> selected);
    void runCallback();

  private:
    void showImages();

    std::shared_ptr<Node> normal_;
    std::shared_ptr<Node> selectedImage_;
    Callback callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

// An item that steps through sub-items (two for an on/off switch) each time it is activated,
// showing the one at the selected index; the callback runs after the index has moved.
class ToggleItem : public MenuItem {
  public:
    // nullptr when there is no usable sub-item.
    static std::shared_ptr<ToggleItem> create(std::vector<std::shared_ptr<MenuItem>> items,
                                              Callback callback);

    std::size_t selectedIndex() const { return index_; }
    // Out-of-range indexes are ignored.
    void setSelectedIndex(std::size_t index);
    MenuItem* selectedItem() const { return items_.empty() ? nullptr : items_[index_].get(); }
    std::size_t itemCount() const { return items_.size(); }

    void select() override;
    void unselect() override;
    void activate() override;
    Size contentSize() const override;

  private:
    void showSelected();

    std::vector<std::shared_ptr<MenuItem>> items_;
    std::size_t index_ = 0;
};

}  // namespace engine
