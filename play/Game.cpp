/*
 * Runs the main scene, where temptations drift in a world without gravity and are tapped for
 * experience. DataManager holds the rules and raises requests; update polls them every frame and
 * turns them into nodes that appear or fade. Each temptation occupies one of a fixed range of
 * tags, its slot, and a free slot is simply a tag without a child. Clearing the area goes through
 * debut, which saves progress, blocks touches and fades to the next scene.
 */
#include "play/Game.h"

#include <algorithm>

#include "app/audio/AudioManager.h"
#include "bridge/NativeCodeLauncher.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/base/StringFormat.h"
#include "engine/input/TouchListener.h"
#include "engine/nodephysics/NodePhysics.h"
#include "engine/scene/ColorLayer.h"
#include "engine/scene/SceneRunner.h"
#include "engine/scene/Sprite.h"
#include "play/Mob.h"
#include "play/RareMob.h"
#include "play/kit/Modal.h"
#include "play/kit/Tags.h"
#include "state/DataManager.h"

using namespace engine;

namespace {

constexpr float kAdvertSeconds = 120;
constexpr float kSpinLimit = 150;
// The largest 32-bit unsigned value, used as a repeat count: finite, but never reached in a
// session.
constexpr uint32_t kAlmostForever = 4294967295u;
constexpr float kHalfTemptation = 60;  // half a temptation's picture (120 x 120 points)

}  // namespace

Game::Game() = default;

Game::~Game() = default;

std::shared_ptr<Scene> Game::scene() {
    auto scene = Scene::create();
    PhysicsWorld& world = ScenePhysicsWorld::attachTo(*scene);
    // Without gravity temptations do not sink to the floor; they move by their own actions and by
    // collisions.
    world.setGravity({0, 0});
    world.setSpeed(6.0f);
    // Pushes never carry a temptation off the visible area, not even half of it: the bounds
    // hold its centre.
    const Vec2 origin = SceneRunner::shared().visibleOrigin();
    const Size size = SceneRunner::shared().visibleSize();
    // The rectangle is inset by 60 points on each side: a visible width of 640 leaves centres a
    // range of 520.
    world.setBounds(Rect(origin.x + kHalfTemptation, origin.y + kHalfTemptation,
                         size.width - 2 * kHalfTemptation, size.height - 2 * kHalfTemptation));
    // If the layer cannot be built the scene is still returned, only empty.
    if (auto layer = Game::create()) {
        scene->addChild(layer);
    }
    return scene;
}

std::shared_ptr<Game> Game::create() {
    auto game = std::make_shared<Game>();
    if (!game->init()) {
        return nullptr;
    }
    return game;
}

std::unique_ptr<PhysicsBody> Game::getPhysicsBody(Size size) {
    // A picture shorter than the margin still gets a small body rather than none.
    const float radius = std::max(1.0f, size.height - 60);
    auto body = PhysicsBody::createCircle(radius);
    body->setMass(0.1f);
    body->setAngularVelocityLimit(kSpinLimit);
    return body;
}

bool Game::init() {
    KeyListener keys;
    keys.onReleased = [this](int code) { onKeyReleased(code); };
    addKeyListener(std::move(keys));

    AudioManager::getInstance().playBGM("bgm_se/main.mp3");
    NativeCodeLauncher::sendView("main");
    NativeCodeLauncher::showGameIcon();

    // The state, the area and the visible frame are set before the show methods, which build file
    // names and positions from them.
    state_ = &DataManager::getInstance();
    currentArea_ = state_->getCurrentArea();
    size_ = SceneRunner::shared().visibleSize();
    origin_ = SceneRunner::shared().visibleOrigin();

    showBg();
    showBgUser();
    showHeader();
    showChara();
    showExpProgress();

    // The menu and the buttons around it arrive half a second after the scene, so code running
    // earlier cannot count on their nodes.
    scheduleOnce("showmenu", 0.5, [this] {
        showMenu();
        showCouponNum();
        showReviewBtn();
        showQumoAd();
        showRecommendBtn();
    });

    // During the tutorial no temptations are placed here; update calls tutorial() each frame
    // instead.
    if (state_->getTutorialEndFlg()) {
        showMob();
    }
    scheduleUpdate();
    logDebug("mob num %d", state_->getCurrentMobNum());
    showRound();
    return true;
}

void Game::update(float dt) {
    if (state_->getTutorialEndFlg()) {
        // Time spent in the tutorial does not count towards the first interstitial.
        advertTimer_ += dt;
    } else {
        tutorial();
    }
    if (advertTimer_ > kAdvertSeconds) {
        // The timer restarts even when a fever suppresses the advert, so the next chance comes a
        // full 120 seconds later rather than right after the fever.
        advertTimer_ = 0;
        if (!state_->getFeverFlg()) {
            NativeCodeLauncher::showInterstitial();
        }
    }
    // A return to the foreground is handled once, as the flag is lowered at once. During the
    // tutorial this method leaves it raised, and it is acted on when the tutorial is over.
    if (state_->getForgroundFlg() && state_->getTutorialEndFlg()) {
        state_->setForgroundFlg(false);
        if (!state_->getFeverFlg()) {
            removeFeverEffects();  // a fever that lapsed while away
        }
        initMob();
    }
    const int removeType = state_->getRemoveType();
    // -1 means that nothing is to be removed.
    if (removeType != -1) {
        removeMob(removeType);
    }
    if (state_->getSpawnFlg()) {
        spawn();
    }
    // The tag check allows one rare visitor at a time. If creating it fails, the next frame tries
    // again while the flag is up.
    if (state_->getRareSpawnFlg() && childByTag(tags::kRareVisitor) == nullptr) {
        if (auto rare = RareMob::create()) {
            rare->setOnTapped([this] { showShareWindow(); });
            // At mass 5 it is fifty times heavier than an ordinary temptation, so collisions
            // hardly push it.
            NodePhysicsBody::attach(*rare, getPhysicsBody(rare->contentSize())).setMass(5);
            addChild(rare, tags::kRareVisitor, tags::kRareVisitor);
            rare->move();
        }
    }
}

bool Game::placeMob(int type, int tag) {
    auto mob = Mob::create(type);
    if (!mob) {
        // False tells the caller that the slot is still empty.
        return false;
    }
    NodePhysicsBody::attach(*mob, getPhysicsBody(mob->contentSize()));
    mob->setOnTapped([this] { showExpProgress(); });
    mob->move();
    // The tag is also the drawing order, so a temptation in a higher slot covers one in a lower
    // slot.
    addChild(mob, tag, tag);
    return true;
}

void Game::spawn() {
    // Takes the lowest free slot and stops there, one temptation per call. With every slot taken
    // nothing is added.
    for (int tag = tags::kFirstSlot; tag < tags::kFirstSlot + tags::kSlotCount; ++tag) {
        if (childByTag(tag) == nullptr) {
            logDebug("game::spawn");
            placeMob(state_->getSpawnMobNum(), tag);
            return;
        }
    }
}

// Tops up the first n slots without touching those already filled. With n at 3 and the second slot
// taken, the first and third get a new temptation, each of a type asked for separately.
void Game::initMob() {
    const int n = state_->getInitMobNum();
    logDebug("initmob %d", n);
    for (int i = 0; i < n; ++i) {
        if (childByTag(tags::kFirstSlot + i) == nullptr) {
            placeMob(state_->getSpawnMobNum(), tags::kFirstSlot + i);
        }
    }
}

void Game::showMob() {
    int slot = tags::kFirstSlot;
    for (int type : state_->getMobNums()) {
        if (slot >= tags::kFirstSlot + tags::kSlotCount) {
            break;
        }
        // The slot advances only after a successful placing, so a type that cannot be created
        // leaves no gap and the next type takes its place.
        if (childByTag(slot) == nullptr && placeMob(type, slot)) {
            ++slot;
        }
    }
    initMob();
}

void Game::removeMob(int type) {
    for (int tag = tags::kFirstSlot; tag < tags::kFirstSlot + tags::kSlotCount; ++tag) {
        auto* mob = childByTag<Mob>(tag);
        if (mob != nullptr && mob->getType() == type) {
            logDebug("remove");
            mob->removeFadeOut();
            // One request removes one temptation: the first of that type in slot order, even if
            // others share the type.
            return;
        }
    }
}

void Game::showBg() {
    // Taking the old picture away first lets this be called again without stacking backgrounds.
    removeChildByTag(tags::kBackground, true);
    if (auto bg = Sprite::create(format("bg/bg_%02d.jpg", currentArea_))) {
        bg->setPosition(centre());
        addChild(bg, tags::kBackground, tags::kBackground);
    }
}

void Game::showBgUser() {
    auto user = Sprite::create("bg/bg_user.png");
    if (!user) {
        return;
    }
    const Size figure = user->contentSize();
    user->setAnchor({1, 0});
    user->setPosition({origin_.x + size_.width, 0});
    addChild(user, tags::kUser, tags::kUser);

    auto obstacle = Sprite::createBlank({figure.width - 100, figure.height - 100});
    obstacle->setOpacity(0);
    const Size box = obstacle->contentSize();
    // Positions refer to the centre, so half the box is taken off to put it flush in the lower
    // right corner. A figure of 300 x 400 gives a box of 200 x 300, centred 100 points from the
    // right edge and 150 above the bottom.
    obstacle->setPosition({origin_.x + size_.width - box.width / 2, origin_.y + box.height / 2});
    PhysicsBody& body = NodePhysicsBody::attach(*obstacle, PhysicsBody::createBox(figure));
    // It stands where it is put: temptations bounce off it rather than shove it away.
    body.setDynamic(false);
    body.setAngularVelocityLimit(kSpinLimit);
    addChild(obstacle, tags::kObstacle, tags::kObstacle);
}

void Game::showChara() {
    auto chara = Sprite::createWithFrameName(format("bg_cha_%02d_0.png", currentArea_));
    if (!chara) {
        return;
    }
    chara->setPosition({origin_.x + size_.width / 2 + 5, origin_.y + size_.height / 2 + 250});
    addChild(chara, tags::kChara, tags::kChara);
    chara->runAction(animate(Animation::fromFrameNames(
        {format("bg_cha_%02d_0.png", currentArea_), format("bg_cha_%02d_1.png", currentArea_)}, 1.0,
        kAlmostForever)));
}

void Game::debut() {
    // A second call would clear an area again and lay another veil, so the first one locks the
    // rest out.
    if (debutStarted_) {
        return;
    }
    debutStarted_ = true;
    // State 3, the share area, the next areas and a save.
    state_->clearCurrentArea();
    auto white = ColorLayer::create({255, 255, 255, 0});
    // Like an open window it takes every touch: the area is already cleared, so a button
    // pressed now (items, settings) would act on a scene that is about to go.
    TouchListener veil;
    veil.swallowsTouches = true;
    veil.onBegan = [](const Touch&) { return true; };
    white->addTouchListener(std::move(veil));
    addChild(white, tags::kWindow, tags::kWindow);
    // Decided after the area was cleared, so that the clear counts towards the ending, and copied
    // into the callback that runs once the one-second fade is over.
    const SceneId next = state_->ending() ? SceneId::Ending : SceneId::Calendar;
    white->runAction(sequence(fadeIn(1.0), callBack([next] { SceneDirectory::replace(next); })));
}

void Game::onKeyReleased(int keyCode) {
    // An open window goes first, as its close or cancel button would take it away.
    if (keyCode == KeyCode::kBack && !Modal::backKey(*this)) {
        NativeCodeLauncher::showEndAd();
    }
}

void Game::onExit() {
    NativeCodeLauncher::hideGameIcon();
    // Leaving the scene saves the progress made since the last save, whichever way the player
    // leaves.
    state_->save();
    ScreenLayer::onExit();
}
