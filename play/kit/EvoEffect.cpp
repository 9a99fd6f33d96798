/*
 * Builds a debut overlay in two stages: create() stops the music, lays down the veil and the
 * background, and stores the visible area; start() then plays the sound and adds two clipped
 * panels with the girl sliding inside them. start() centres everything on the stored area, so it
 * relies on create() having run. A picture of the background, girl or cover that is missing is
 * left out without stopping the rest.
 */
#include "play/kit/EvoEffect.h"

#include "app/audio/AudioManager.h"
#include "engine/actions/Actions.h"
#include "engine/base/StringFormat.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/SceneRunner.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace {

constexpr uint8_t kShadeAlpha = 200;

}  // namespace

EvoEffect::EvoEffect() : ColorLayer({0, 0, 0, 255}) {}

EvoEffect::~EvoEffect() = default;

std::shared_ptr<EvoEffect> EvoEffect::create() {
    auto effect = std::make_shared<EvoEffect>();
    if (!effect->init()) {
        return nullptr;
    }
    return effect;
}

bool EvoEffect::init() {
    // As with the modal window: opacity cascades, so the darkening is a veil behind the panels
    // and the overlay itself stays opaque and draws nothing.
    setContentSize({0, 0});
    shade_ = ColorLayer::create({0, 0, 0, kShadeAlpha});
    addChild(shade_, -1);

    visibleSize_ = SceneRunner::shared().visibleSize();
    visibleOrigin_ = SceneRunner::shared().visibleOrigin();
    AudioManager::getInstance().stopBGM();

    if (auto bg = Sprite::create("debut/debut_first_bg.png")) {
        bg->setPosition({visibleOrigin_.x + visibleSize_.width / 2,
                         visibleOrigin_.y + visibleSize_.height / 2});
        addChild(bg, 29, 29);
    }
    return true;
}

void EvoEffect::start(int look) {
    AudioManager::getInstance().playSE("bgm_se/debut_0.mp3");
    const Vec2 c{visibleOrigin_.x + visibleSize_.width / 2,
                 visibleOrigin_.y + visibleSize_.height / 2};
    // The girl moves in opposite directions: in the left panel she rises from y -800 to -150, in
    // the right one she drops from 800 to 250.
    addPanel(look, {c.x - 140, c.y + 173}, "debut/debut_first_left_m1.png",
             "debut/debut_first_left_cover.png", {-70, -800}, {0, 650}, 24, 26);
    addPanel(look, {c.x + 140, c.y - 122}, "debut/debut_first_right_m1.png",
             "debut/debut_first_right_cover.png", {70, 800}, {0, -550}, 25, 27);
}

void EvoEffect::addPanel(int look, Vec2 at, const char* stencilFile, const char* coverFile,
                         Vec2 girlStart, Vec2 girlMove, int panelZ, int coverZ) {
    auto clip = ClippingNode::create(Sprite::create(stencilFile));
    clip->setInverted(false);
    clip->setAlphaThreshold(0);
    clip->setPosition(at);
    if (auto girl = Sprite::create(format("debut/debut_first_girl_%02d.png", look))) {
        // Start and movement are relative to the panel's centre, since the girl is a child of the
        // clip placed at `at`.
        girl->setPosition(girlStart);
        girl->runAction(moveBy(1.0, girlMove));
        clip->addChild(girl);
    }
    addChild(clip, panelZ);
    if (auto cover = Sprite::create(coverFile)) {
        cover->setPosition(at);
        addChild(cover, coverZ);
    }
}
