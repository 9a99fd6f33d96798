// The main scene's status elements: header, experience bar, lap badge and the fever.
#include <algorithm>

#include "app/audio/AudioManager.h"
#include "engine/actions/Actions.h"
#include "engine/base/StringFormat.h"
#include "engine/particles/ParticleNode.h"
#include "engine/scene/CharMapLabel.h"
#include "engine/scene/ColorLayer.h"
#include "engine/scene/GridNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/ProgressBar.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "play/Game.h"
#include "play/kit/Tags.h"
#include "state/DataManager.h"

using namespace engine;

namespace {

constexpr const char* kFont = "fonts/boku2bold.ttf";
constexpr const char* kFeverEndKey = "feverend";

}  // namespace

void Game::showHeader() {
    auto strip = Sprite::createBlank({size_.width, 60}, {0, 0, 0});
    strip->setOpacity(150);
    strip->setAnchor({0.5f, 1});
    strip->setPosition({origin_.x + size_.width / 2, origin_.y + size_.height - 5});
    addChild(strip, tags::kHeaderStrip, tags::kHeaderStrip);

    auto name = Label::create(state_->getAreaName(currentArea_), kFont, 26);
    name->setAnchor({1, 1});
    name->setPosition({origin_.x + size_.width - 10, origin_.y + size_.height - 20});
    addChild(name, tags::kAreaName, tags::kAreaName);
}

void Game::showExpProgress() {
    // Built once: a part whose picture is missing stays out rather than being tried again,
    // with copies of the others, on every tap.
    if (barBuilt_) {
        if (auto* count = childByTag<CharMapLabel>(tags::kExpCount)) {
            count->setText(state_->getFormatExpNum());
        }
        if (auto* bar = childByTag<ProgressBar>(tags::kExpBar)) {
            bar->runAction(
                progressFromTo(0.1, bar->percentage(), static_cast<float>(state_->getExpPer())));
        }
    } else {
        barBuilt_ = true;
        const Vec2 c{origin_.x + size_.width / 2, origin_.y + size_.height / 2 + 370};
        if (auto frame = Sprite::create("common/main_bar_window.png")) {
            frame->setPosition(c);
            addChild(frame, tags::kBarFrame, tags::kBarFrame);
        }
        if (auto cover = Sprite::create("common/main_bar_1.png")) {
            cover->setPosition({c.x, c.y + 10});
            addChild(cover, tags::kBarCover, tags::kBarCover);
        }
        if (auto made = ProgressBar::create("common/main_bar_0.png")) {
            made->setType(ProgressBarType::Bar);
            made->setMidpoint({0, 0});
            made->setChangeRate({1, 0});
            made->setPosition({c.x, c.y + 10});
            made->setPercentage(static_cast<float>(state_->getExpPer()));
            addChild(made, tags::kExpBar, tags::kExpBar);
        }
        if (auto count = CharMapLabel::create(state_->getFormatExpNum(), "main/main_bar_number.png",
                                              13, 21, 47)) {
            count->setAnchor({1, 0});
            count->setPosition({c.x + 110, c.y});
            addChild(count, tags::kExpCount, tags::kExpCount);
        }
    }
    if (state_->getExpPer() <= 0) {
        debut();
    }
}

void Game::showRound() {
    if (state_->getRound() == 0) {
        return;
    }
    auto badge = Sprite::create("main/main_round.png");
    if (!badge) {
        return;
    }
    badge->setPosition({origin_.x + size_.width - 50, origin_.y + size_.height - 80});
    // Counted in 64 bits: the lap count itself may stand at the largest int.
    const long long lap = static_cast<long long>(state_->getRound()) + 1;
    auto text = Label::create(format("#%lld周目", lap), kFont, 16);
    const Size b = badge->contentSize();
    text->setPosition({b.width / 2, b.height / 2 - 10});
    badge->addChild(text);
    addChild(badge, tags::kLapBadge, tags::kLapBadge);
}

void Game::removeFeverEffects() {
    if (scheduled(kFeverEndKey)) {
        unschedule(kFeverEndKey);
        showBg();
    }
    removeChildByTag(tags::kFeverFlash, true);
    if (Node* holder = parent()) {
        holder->removeChildByTag(tags::kBurst, true);
    }
}

void Game::startFever() {
    // The frame loop stops in the background while the wall clock runs on, so an earlier
    // fever's wave, flash and burst may still be showing after it is over by the clock.
    removeFeverEffects();
    AudioManager::getInstance().playSE("bgm_se/recollection1.mp3");
    if (auto particles = createParticleSystem("main/particle_texture_fever.plist")) {
        particles->restart();
        particles->setRemoveWhenFinished(true);
        particles->runAction(sequence(delay(4.0), fadeOut(1.0), removeSelf()));
        // The burst covers the whole screen, so it goes on the scene rather than the layer.
        if (Node* holder = parent()) {
            holder->addChild(particles, tags::kBurst, tags::kBurst);
        }
    }
    state_->startFeverTime({});
    showFeverBg();
    scheduleOnce(kFeverEndKey, 5.0, [this] { showBg(); });

    auto flash = ColorLayer::create({255, 255, 255, 0});
    flash->runAction(sequence(delay(4.5), fadeIn(0.5), fadeOut(0.5), removeSelf()));
    addChild(flash, tags::kFeverFlash, tags::kFeverFlash);
}

void Game::showFeverBg() {
    removeChildByTag(tags::kBackground, true);
    auto grid = GridNode::create();
    // The wave is centred on the design height, not on the visible area.
    grid->setPosition({origin_.x + size_.width / 2, size_.height / 2});
    // The tint covers as much as the background, which reaches past the screen for the wave.
    Size tinted = size_;
    if (auto bg = Sprite::create(format("bg/bg_%02d.jpg", currentArea_))) {
        bg->setPosition({0, 0});
        grid->addChild(bg);
        tinted = {std::max(tinted.width, bg->contentSize().width),
                  std::max(tinted.height, bg->contentSize().height)};
    }
    WaveSettings wave;
    wave.gridColumns = 25;
    wave.gridRows = 25;
    wave.waves = 5;
    wave.amplitude = 50;
    wave.horizontal = false;
    wave.vertical = true;
    grid->runAction(waveGrid(5.0, wave));
    addChild(grid, tags::kBackground, tags::kBackground);
    auto tint = ColorLayer::create({245, 51, 100, 100}, tinted);
    tint->setPosition({-tinted.width / 2, -tinted.height / 2});
    grid->addChild(tint);
}
