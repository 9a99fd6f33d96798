#include "play/Mob.h"

#include "app/audio/AudioManager.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/base/StringFormat.h"
#include "engine/image/TextureCache.h"
#include "engine/particles/ParticleNode.h"
#include "play/RandomPoint.h"
#include "play/TapClaim.h"
#include "play/kit/Tags.h"
#include "state/DataManager.h"

using namespace engine;

namespace {

constexpr uint64_t kAlmostForever = 4294967295u;

// A temptation's drift for as long as it lives: a wait of 0 to 9 whole seconds, 9 s of gliding
// to a random point, and the next round from the frame after. Its rounds are held by value, so
// drifting never allocates, however long the temptation stays.
class Drift : public Action {
  public:
    explicit Drift(const Mob& mob) : mob_(mob) {}
    double duration() const override { return kForever; }
    void start(Node& target) override {
        Action::start(target);
        beginRound();
    }
    double advance(double dt) override {
        if (waiting_) {
            dt = pause_.advance(dt);
            if (!pause_.done()) {
                return 0;
            }
            waiting_ = false;
            glide_.start(*target());
        }
        glide_.advance(dt);
        if (glide_.done()) {
            beginRound();  // what is left of the frame goes unused, as between two rounds
        }
        return 0;
    }

  private:
    void beginRound() {
        const double wait = Random::next32() % 10;
        pause_ = Delay(wait);
        glide_ = MoveTo(9.0, mob_.getRandomPoint());
        pause_.start(*target());
        waiting_ = true;
    }

    const Mob& mob_;  // the node that runs this action, so it outlives it
    Delay pause_{0};
    MoveTo glide_{0, {}};
    bool waiting_ = true;
};

}  // namespace

Mob::Mob() = default;

Mob::~Mob() = default;

std::shared_ptr<Mob> Mob::create(int type) {
    auto mob = std::make_shared<Mob>();
    auto texture = TextureCache::shared().load(
        format("esa/area_%02d_%d.png", DataManager::getInstance().getCurrentArea(), type));
    if (!texture) {
        return nullptr;
    }
    mob->setTexture(std::move(texture));
    mob->scale();
    mob->type_ = type;
    mob->setPosition(mob->getRandomPoint());
    mob->addEvents();
    mob->setOpacity(0);
    mob->runAction(fadeIn(1.0));
    mob->prepareLeaving();
    return mob;
}

void Mob::prepareLeaving() {
    burst_ = createParticleSystem("main/particle_texture_esa.plist");
    if (burst_) {
        burst_->restart();
        burst_->setRemoveWhenFinished(true);
        // Actions advance only while their node is in a running scene: this one starts with
        // the burst.
        burst_->runAction(sequence(delay(3.0), fadeOut(1.0), removeSelf()));
    }
    shrinkAway_ = sequence(scaleTo(0.2, 0.1f), removeSelf());
    fadeAway_ = sequence(fadeOut(1.0), removeSelf());
}

void Mob::scale() {
    runAction(ambient(
        repeat(sequence(scaleTo(0.5, 1.0f, 0.9f), scaleTo(0.5, 1.0f, 1.0f)), kAlmostForever)));
}

Vec2 Mob::getRandomPoint() const {
    return randomWanderPoint(contentSize().width);
}

void Mob::move() {
    runAction(ambient(std::make_unique<Drift>(*this)));
}

void Mob::addEvents() {
    listener_ = addTapClaim(*this, touchable_, [this](const Touch& touch) { tapped(touch); });
}

void Mob::tapped(const Touch& touch) {
    touchable_ = false;
    logDebug("touch end");
    static const std::string kTapSound = "bgm_se/esatap.mp3";
    AudioManager::getInstance().playSE(kTapSound);
    Node* owner = parent();
    if (owner == nullptr) {
        return;
    }
    // Keep the scene alive through the call-back: it may end the area.
    auto keep = owner->shared_from_this();
    showParticle(owner->toLocal(touch.location));
    DataManager::getInstance().incExp();
    if (onTapped_) {
        onTapped_();
    }
    remove();
}

void Mob::showParticle(Vec2 point) {
    if (parent() == nullptr || !burst_) {
        return;
    }
    auto burst = std::move(burst_);
    burst->setPosition(point);
    parent()->addChild(burst, tags::kBurst, tags::kBurst);
}

void Mob::leaveSavedList() {
    logDebug("mobremove");
    DataManager::getInstance().subMobNum(type_);
    DataManager::getInstance().save();
}

void Mob::remove() {
    leaveSavedList();
    runAction(shrinkAway_ ? std::move(shrinkAway_) : sequence(scaleTo(0.2, 0.1f), removeSelf()));
}

void Mob::removeFadeOut() {
    leaveSavedList();
    runAction(fadeAway_ ? std::move(fadeAway_) : sequence(fadeOut(1.0), removeSelf()));
}

void Mob::onExit() {
    if (listener_ != nullptr) {
        removeTouchListener(listener_);
        listener_ = nullptr;
    }
    Sprite::onExit();
}
