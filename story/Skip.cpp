#include "story/Skip.h"

#include <cassert>

#include "engine/base/Log.h"
#include "engine/scene/SceneRunner.h"
#include "engine/ui/Menu.h"

using namespace engine;

namespace {

constexpr float kTop = 170;  // from the design's bottom, without the origin's y
constexpr float kNarrowTop = 90;

}  // namespace

Skip::Skip() = default;

Skip::~Skip() = default;

std::shared_ptr<Skip> Skip::create() {
    auto skip = std::make_shared<Skip>();
    if (!skip->init()) {
        return nullptr;
    }
    return skip;
}

bool Skip::init() {
    const Size visible = SceneRunner::shared().visibleSize();
    const Vec2 origin = SceneRunner::shared().visibleOrigin();
    button_ = MenuItem::createWithImages("ed/ed_skip.png", "", [this](MenuItem&) { pressed(); });
    if (!button_) {
        // The scene plays on without a way out; nothing else depends on the button.
        logWarning("skip control: no button picture");
        return true;
    }
    button_->setAnchor({1, 1});
    // On a screen narrower than the design the story's lowest lines reach under the control's
    // place: it goes lower, into the corner.
    const bool narrow = visible.width < SceneRunner::shared().windowSize().width;
    button_->setPosition({origin.x + visible.width - 10, narrow ? kNarrowTop : kTop});
    addChild(Menu::create({button_}));
    return true;
}

void Skip::setCallBack(Callback callback) {
    callback_ = std::move(callback);
}

void Skip::pressed() {
    assert(callback_ && "Skip: set the callback before adding the control");
    if (!callback_) {
        logWarning("skip control pressed without a callback");
        return;
    }
    // A copy, in case the callback replaces this control's callback while it runs.
    Callback call = callback_;
    call();
}
