/*
 * Walks a visitor on from the left edge, moves it from point to point and takes it off again after
 * its last step or a tap. The owner calls move() once after create(); from then on the end of a
 * walk calls stepEnded(), which starts another walk or calls remove(). A tap reaches remove()
 * through tapped(), and the leaving_ flag makes whichever way out comes first the only one.
 */
#include "play/RareMob.h"

#include "app/audio/AudioManager.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/base/StringFormat.h"
#include "play/RandomPoint.h"
#include "play/TapClaim.h"

using namespace engine;

namespace {

constexpr int kLastStep = 10;  // steps 1..10 start another, the eleventh ends in leaving
constexpr float kOffscreenX = -200;

}  // namespace

RareMob::RareMob() = default;

RareMob::~RareMob() = default;

std::shared_ptr<RareMob> RareMob::create() {
    auto frame = SpriteFrameCache::shared().find("rare_0.png");
    if (!frame) {
        logWarning("rare visitor: no frame rare_0.png");
        return nullptr;
    }
    auto mob = std::make_shared<RareMob>();
    mob->setFrame(std::move(frame));
    mob->stepCount_ = 0;
    mob->touchable_ = true;
    mob->setPosition({kOffscreenX, mob->getRandomPoint().y});
    mob->addEvents();
    return mob;
}

Vec2 RareMob::getRandomPoint() const {
    return randomWanderPoint(contentSize().width);
}

void RareMob::move() {
    const Vec2 target = getRandomPoint();
    facingRight_ = target.x - position().x > 0;
    auto walk = Animation::fromFrameNames({"rare_0.png", "rare_1.png"}, 0.2, 1);
    // The remainder 0 to 4 plus 1 gives the wait: 7 % 5 is 2, so 3 seconds.
    const double wait = 1 + Random::next32() % 5;
    // Its wandering is ambient; the walk off when tapped is not.
    runAction(ambient(sequence(delay(wait), engine::flipX(facingRight_),
                               spawn(moveTo(1.2, target), repeat(animate(std::move(walk)), 3)),
                               callBack([this] { stepEnded(); }))));
    // Counted as the step starts: after the tenth the count is 10 and move() runs again, after the
    // eleventh it is 11 and the visitor leaves.
    ++stepCount_;
}

void RareMob::stepEnded() {
    if (leaving_) {
        return;  // a tap already sent it away
    }
    if (stepCount_ <= kLastStep) {
        move();
    } else {
        remove();
    }
}

void RareMob::remove() {
    if (leaving_) {
        return;
    }
    // Set before the exit starts, so that a step ending meanwhile starts no new walk.
    leaving_ = true;
    logDebug("remove");
    facingRight_ = false;
    runAction(sequence(engine::flipX(false), moveTo(1.0, {kOffscreenX, getRandomPoint().y}),
                       removeSelf()));
}

void RareMob::addEvents() {
    listener_ = addTapClaim(*this, touchable_, [this](const Touch&) { tapped(); });
}

void RareMob::tapped() {
    logDebug("touch end");
    // Cleared before the call-back, so that a further touch is not claimed while the visitor walks
    // off.
    touchable_ = false;
    AudioManager::getInstance().playVOICE(format("voice/rare_v_%u.mp3", Random::next32() % 3));
    if (Node* owner = parent(); owner != nullptr && onTapped_) {
        // Keep the scene alive through the call-back.
        auto keep = owner->shared_from_this();
        onTapped_();
    }
    remove();
}

void RareMob::onExit() {
    if (listener_ != nullptr) {
        removeTouchListener(listener_);
        listener_ = nullptr;
    }
    Sprite::onExit();
}
