/*
 * Shows one centred picture and then leaves by itself: init() sets a one-shot timer of
 * kShowSeconds, whose callback gameStart() asks the scene directory for the loading scene. That
 * scene must be registered by then, or the splash stays. A missing picture leaves the screen empty
 * without changing the timing.
 */
#include "app/shell/Splash.h"

#include "engine/scene/SceneRunner.h"
#include "engine/scene/Sprite.h"

std::shared_ptr<Splash> Splash::create() {
    auto layer = std::make_shared<Splash>();
    if (!layer->init()) {
        return nullptr;
    }
    return layer;
}

std::shared_ptr<engine::Scene> Splash::scene() {
    return sceneWith(create());
}

bool Splash::init() {
    const engine::SceneRunner& runner = engine::SceneRunner::shared();
    const engine::Size size = runner.visibleSize();
    const engine::Vec2 origin = runner.visibleOrigin();
    if (auto picture = engine::Sprite::create("AndroidHOME.png")) {
        picture->setPosition({origin.x + size.width * 0.5f, origin.y + size.height * 0.5f});
        addChild(std::move(picture), 0);
    }
    // A node's scheduled calls die with it, so the change cannot outlive the splash.
    scheduleOnce("gameStart", kShowSeconds, [this] { gameStart(); });
    return true;
}

void Splash::gameStart() {
    SceneDirectory::replace(SceneId::Loading,
                            engine::SceneTransition::fadeThroughBlack(kFadeSeconds));
}
