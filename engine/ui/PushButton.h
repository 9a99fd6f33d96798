#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/scene/Node.h"

namespace engine {

// A button that reports touch events rather than a press: began when a finger goes down on it
// (it is claimed and swallowed), moved while it moves, ended when a touch that began on the
// button is released on it, cancelled when it is released elsewhere or the touch is cancelled.
// Shows its pressed picture while the finger is on it. Anchored at its centre.
class PushButton : public Node {
  public:
    enum class Event { Began, Moved, Ended, Cancelled };
    using Handler = std::function<void(PushButton&, Event)>;

    PushButton();
    // Empty or missing pressed and disabled pictures fall back to the normal one. nullptr when
    // the normal picture is missing.
    static std::shared_ptr<PushButton> create(const std::string& normalFile,
                                              const std::string& pressedFile = "",
                                              const std::string& disabledFile = "");
    static std::shared_ptr<PushButton> createWithNodes(std::shared_ptr<Node> normal,
                                                       std::shared_ptr<Node> pressed,
                                                       std::shared_ptr<Node> disabled);

    void setHandler(Handler handler) { handler_ = std::move(handler); }
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool pressed() const { return pressed_; }
    Size contentSize() const override;
    // A press in progress is dropped, unreported, when the button leaves the screen.
    void onExit() override;

  private:
    bool began(const Touch& touch);
    void moved(const Touch& touch);
    void ended(const Touch& touch);
    void cancelled();
    void emit(Event event);
    void showImages();

    std::shared_ptr<Node> normal_, pressedImage_, disabledImage_;
    Handler handler_;
    bool enabled_ = true;
    bool pressed_ = false;   // finger on the button now
    bool tracking_ = false;  // a touch that began on the button is down
};

}  // namespace engine
