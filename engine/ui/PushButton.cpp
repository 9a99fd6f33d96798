/*
 * Follows one finger from touch-down to release and reports each stage to the handler through
 * emit. tracking_ covers the whole touch and pressed_ the time the finger is over the button, so
 * the two differ once it slides off. Each touch stage updates the flags, lets showImages pick the
 * one visible picture, and calls the handler last, when the button's own state is settled.
 */
#include "engine/ui/PushButton.h"

#include "engine/base/Log.h"
#include "engine/scene/Sprite.h"

namespace engine {

PushButton::PushButton() {
    setAnchor({0.5f, 0.5f});
    TouchListener listener;
    listener.swallowsTouches = true;
    listener.onBegan = [this](const Touch& t) { return began(t); };
    listener.onMoved = [this](const Touch& t) { moved(t); };
    listener.onEnded = [this](const Touch& t) { ended(t); };
    listener.onCancelled = [this](const Touch&) { cancelled(); };
    addTouchListener(std::move(listener));
}

std::shared_ptr<PushButton> PushButton::create(const std::string& normalFile,
                                               const std::string& pressedFile,
                                               const std::string& disabledFile) {
    auto normal = Sprite::create(normalFile);
    if (!normal) {
        return nullptr;
    }
    std::shared_ptr<Node> pressed, disabled;
    if (!pressedFile.empty()) {
        pressed = Sprite::create(pressedFile);
    }
    if (!disabledFile.empty()) {
        disabled = Sprite::create(disabledFile);
    }
    return createWithNodes(std::move(normal), std::move(pressed), std::move(disabled));
}

std::shared_ptr<PushButton> PushButton::createWithNodes(std::shared_ptr<Node> normal,
                                                        std::shared_ptr<Node> pressed,
                                                        std::shared_ptr<Node> disabled) {
    if (!normal) {
        logWarning("push button without a normal picture");
        return nullptr;
    }
    auto button = std::make_shared<PushButton>();
    for (Node* n : {normal.get(), pressed.get(), disabled.get()}) {
        if (n != nullptr) {
            n->setAnchor({0, 0});
            n->setPosition({0, 0});
            // Gets an owning pointer from the raw one, because the three arguments still have to
            // be moved into the members below.
            button->addChild(n->shared_from_this());
        }
    }
    button->normal_ = std::move(normal);
    button->pressedImage_ = std::move(pressed);
    button->disabledImage_ = std::move(disabled);
    button->showImages();
    return button;
}

Size PushButton::contentSize() const {
    return normal_ ? normal_->contentSize() : Node::contentSize();
}

void PushButton::onExit() {
    // With this cleared, later moves and the release of the same touch are ignored.
    tracking_ = false;
    pressed_ = false;
    showImages();
}

void PushButton::setEnabled(bool on) {
    enabled_ = on;
    if (!on) {
        // tracking_ is left alone, so a touch still down is followed to its end; ended() then
        // reports Cancelled if the button is still disabled.
        pressed_ = false;
    }
    showImages();
}

void PushButton::showImages() {
    Node* shown = normal_.get();
    // A disabled button without a disabled picture shows the normal one, not the pressed one.
    if (!enabled_ && disabledImage_) {
        shown = disabledImage_.get();
    } else if (enabled_ && pressed_ && pressedImage_) {
        shown = pressedImage_.get();
    }
    for (Node* n : {normal_.get(), pressedImage_.get(), disabledImage_.get()}) {
        if (n != nullptr) {
            n->setVisible(n == shown);
        }
    }
}

void PushButton::emit(Event event) {
    if (!handler_) {
        return;
    }
    // The handler may remove the button or replace the handler: keep both alive while it runs.
    auto keep = shared_from_this();
    Handler call = std::move(handler_);
    call(*this, event);
    // A handler set during the call is kept; otherwise the one that ran returns for the next
    // event.
    if (!handler_) {
        handler_ = std::move(call);
    }
}

bool PushButton::began(const Touch& touch) {
    if (tracking_ || !enabled_ || !visibleInTree() || !hitTest(touch.location)) {
        return false;
    }
    tracking_ = true;
    pressed_ = true;
    showImages();
    emit(Event::Began);
    return true;
}

void PushButton::moved(const Touch& touch) {
    if (!tracking_) {
        return;
    }
    // Sliding off clears pressed_ but the touch is still followed, so coming back shows the
    // pressed picture again. Moved is sent in both cases.
    pressed_ = hitTest(touch.location);
    showImages();
    emit(Event::Moved);
}

void PushButton::ended(const Touch& touch) {
    if (!tracking_) {
        return;
    }
    tracking_ = false;
    pressed_ = false;
    showImages();
    emit(enabled_ && hitTest(touch.location) ? Event::Ended : Event::Cancelled);
}

void PushButton::cancelled() {
    // Nothing is reported when onExit has already dropped the touch, so the handler gets no stray
    // Cancelled.
    if (!tracking_) {
        return;
    }
    tracking_ = false;
    pressed_ = false;
    showImages();
    emit(Event::Cancelled);
}

}  // namespace engine
