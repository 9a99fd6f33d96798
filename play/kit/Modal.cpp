#include "play/kit/Modal.h"

#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/input/TouchListener.h"
#include "engine/scene/SceneRunner.h"
#include "play/kit/Tags.h"

using namespace engine;

namespace {

constexpr uint8_t kShadeAlpha = 150;

}  // namespace

Modal::Modal() : ColorLayer({0, 0, 0, 255}) {}

Modal::~Modal() = default;

std::shared_ptr<Modal> Modal::create() {
    auto modal = std::make_shared<Modal>();
    if (!modal->init()) {
        return nullptr;
    }
    return modal;
}

bool Modal::init() {
    // Opacity cascades to children in our scene tree, so a translucent modal would make the
    // window on it translucent too. The modal therefore draws nothing itself (no area) and a
    // full-window veil behind the window does the darkening.
    setContentSize({0, 0});
    shade_ = ColorLayer::create({0, 0, 0, kShadeAlpha});
    addChild(shade_, -1);

    TouchListener listener;
    listener.swallowsTouches = true;
    listener.onBegan = [](const Touch&) {
        logDebug("modal ontouchbegan");
        return true;
    };
    addTouchListener(std::move(listener));

    childLayer_ = Layer::create();
    addChild(childLayer_);
    childLayer_->setScale(0.1f);
    childLayer_->runAction(sequence(scaleTo(0.1, 1.1f), scaleTo(0.1, 1.0f)));
    return true;
}

void Modal::setBackItem(MenuItem* item) {
    backItem_.reset();
    if (item != nullptr) {
        backItem_ = std::static_pointer_cast<MenuItem>(item->shared_from_this());
    }
}

bool Modal::backKey(Node& owner) {
    Node* open = owner.childByTag(tags::kWindow);
    if (open == nullptr) {
        return false;
    }
    auto* modal = dynamic_cast<Modal*>(open);
    if (modal == nullptr || modal->closing_) {
        return true;
    }
    if (auto item = modal->backItem_.lock(); item && item->enabled()) {
        logDebug("back key: the window's own button");
        item->activate();
    }
    return true;
}

void Modal::close(const Callback& callback) {
    closing_ = true;
    childLayer_->runAction(
        sequence(scaleTo(0.1, 1.0f, 0.1f), scaleTo(0.1, 0.1f, 0.1f), removeSelf()));
    finishAfter(0.3, callback);
}

void Modal::close2(const Callback& callback) {
    closing_ = true;
    const float height = SceneRunner::shared().visibleSize().height;
    childLayer_->runAction(moveBy(0.3, {0, -height}));
    finishAfter(0.5, callback);
}

void Modal::finishAfter(double seconds, const Callback& callback) {
    // The action belongs to the modal, so the callback cannot outlive it.
    runAction(sequence(delay(seconds), callBack([callback] {
                           if (callback) {
                               callback();
                           }
                       }),
                       removeSelf()));
}
