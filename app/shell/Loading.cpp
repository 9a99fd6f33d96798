/*
 * Fills a bar in timed steps and then opens the title; the pace comes from the clock alone, not
 * from any loading. update() adds up frame times and calls redraw() once per tick. redraw() reads
 * the bar's own percentage to choose between another step and gameStart(), so the bar itself is
 * the record of progress.
 */
#include "app/shell/Loading.h"

#include <string>

#include "bridge/NativeCodeLauncher.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/scene/Label.h"
#include "engine/scene/ProgressBar.h"
#include "engine/scene/SceneRunner.h"
#include "engine/scene/Sprite.h"
#include "state/DataManager.h"

std::shared_ptr<Loading> Loading::create() {
    auto layer = std::make_shared<Loading>();
    if (!layer->init()) {
        return nullptr;
    }
    return layer;
}

// A nullptr from create() passes through sceneWith(), and SceneDirectory::replace() then leaves
// the running scene in place.
std::shared_ptr<engine::Scene> Loading::scene() {
    return sceneWith(create());
}

bool Loading::init() {
    NativeCodeLauncher::sendView("loading");
    NativeCodeLauncher::initHeaderBanner();

    const engine::SceneRunner& runner = engine::SceneRunner::shared();
    visibleSize_ = runner.visibleSize();
    windowSize_ = runner.windowSize();
    origin_ = runner.visibleOrigin();
    const float cx = origin_.x + visibleSize_.width * 0.5f;
    const float cy = origin_.y + visibleSize_.height * 0.5f;

    // A missing picture leaves its element out; the bar's absence is handled in redraw().
    if (auto background = engine::Sprite::create("loading/calendar_bg.jpg")) {
        background->setPosition({cx, cy});
        addChild(std::move(background));
    }
    if (auto page = engine::Sprite::create("loading/loading_calendar.png")) {
        page->setPosition({cx, cy + 100});
        addChild(std::move(page));
    }
    auto day = engine::Label::create(std::to_string(DataManager::getInstance().getPerDate()),
                                     "fonts/boku2bold.ttf", 270);
    day->setColor({73, 60, 40});
    day->setPosition({cx, cy - 70});
    addChild(std::move(day));
    if (auto frame = engine::Sprite::create("loading/loading_bar_0.png")) {
        frame->setAnchor({0.5f, 1});
        frame->setPosition({cx, cy - 270});
        addChild(std::move(frame));
    }
    if (auto bar = engine::ProgressBar::create("loading/loading_bar_1.png")) {
        bar->setType(engine::ProgressBarType::Bar);
        bar->setMidpoint({0, 1});
        bar->setChangeRate({1, 0});
        bar->setPercentage(0);
        // Same anchor and position as the frame picture, so the two line up at their top centre.
        bar->setAnchor({0.5f, 1});
        bar->setPosition({cx, cy - 270});
        // No pointer to the bar is kept: redraw() finds it again by this tag.
        addChild(std::move(bar), 1, kBarTag);
    }
    if (auto caption = engine::Sprite::createWithFrameName("loading_txt_0.png")) {
        caption->setPosition({cx, cy - 230});
        caption->runAction(engine::repeatForever(engine::animate(engine::Animation::fromFrameNames(
            {"loading_txt_0.png", "loading_txt_1.png", "loading_txt_2.png", "loading_txt_3.png"},
            0.5))));
        addChild(std::move(caption));
    }
    // Asks for update() on each frame; without it the bar would stay at 0 and the title would not
    // open.
    scheduleUpdate();
    return true;
}

void Loading::update(float dt) {
    accumulator_ += dt;
    // A frame gives at most one tick: a dt of 2 s calls redraw() once, not twice.
    if (accumulator_ >= kTickSeconds) {
        // The excess is dropped on purpose: slow frames stretch the timeline.
        accumulator_ = 0;
        redraw();
    }
}

void Loading::redraw() {
    auto* bar = childByTag<engine::ProgressBar>(kBarTag);
    if (!bar) {
        // Without a bar there is nothing to wait for.
        engine::logWarning("loading: no bar, opening the title");
        gameStart();
        return;
    }
    const float x = bar->percentage();
    // Five ticks start the steps from 0, 20, 40, 60 and 80; the sixth finds 100 and leaves, about
    // 5.1 s after the first update at 0.85 s a tick.
    if (x >= 100) {
        gameStart();
        return;
    }
    // A step lasts 0.3 s, well under the 0.85 s tick, so it has normally finished before the next
    // tick reads the percentage. A longer step would make that tick start from a value in between.
    bar->runAction(engine::progressFromTo(kStepSeconds, x, x + kStepPercent));
}

void Loading::gameStart() {
    // Once is enough: when the title cannot be built the request is only logged, and the
    // start count must not climb on every later tick.
    if (started_) {
        return;
    }
    started_ = true;
    DataManager& data = DataManager::getInstance();
    data.getStartNum();
    data.incStartNum();
    SceneDirectory::replace(SceneId::Title);
}
