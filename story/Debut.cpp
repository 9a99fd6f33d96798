/*
 * Shows the EvoEffect overlay for the current area while a black sheet clears, then cross-fades to
 * SceneId::Debut2.
 */
#include "story/Debut.h"

#include "engine/actions/Actions.h"
#include "play/kit/EvoEffect.h"
#include "state/DataManager.h"

using namespace engine;

std::shared_ptr<Scene> Debut::scene() {
    return sceneWith(Debut::create());
}

std::shared_ptr<Debut> Debut::create() {
    auto layer = std::make_shared<Debut>();
    if (!layer->init()) {
        return nullptr;
    }
    return layer;
}

bool Debut::init() {
    takeGeometry();
    if (auto overlay = EvoEffect::create()) {
        overlay->start(DataManager::getInstance().getCurrentArea());
        addChild(std::move(overlay), 0);
    }
    // The exit hangs on the sheet and not on the overlay, so the scene leads on after 1.0 + 0.1 =
    // 1.1 s even when there is no overlay.
    addSheet({0, 0, 0}, 255)->runAction(sequence(fadeOut(1.0), delay(0.1), callBack([this] {
                                                     leaveTo(SceneId::Debut2,
                                                             SceneTransition::crossFade(0.5));
                                                 })));
    addSkip([this] { leaveTo(SceneId::AreaSelect); });
    return true;
}
