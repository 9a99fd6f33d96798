/*
 * Plays the script file of the current area through a Scenario child and, when that reports its
 * end, fades to white and goes to SceneId::TimeLeap.
 */
#include "story/Debut2.h"

#include "bridge/NativeCodeLauncher.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/base/StringFormat.h"
#include "state/DataManager.h"
#include "story/Scenario.h"

using namespace engine;

std::shared_ptr<Scene> Debut2::scene() {
    return sceneWith(Debut2::create());
}

std::shared_ptr<Debut2> Debut2::create() {
    auto layer = std::make_shared<Debut2>();
    if (!layer->init()) {
        return nullptr;
    }
    return layer;
}

bool Debut2::init() {
    NativeCodeLauncher::sendView("debut2");
    takeGeometry();
    // The area number is padded to two digits, so area 3 loads "event/_event_03.plist".
    if (auto player = Scenario::create()) {
        const std::string path =
            format("event/_event_%02d.plist", DataManager::getInstance().getCurrentArea());
        logDebug("file %s", path.c_str());
        player->loadFile(path);
        // Ownership moves to the layer in addChild, so the plain pointer is taken first for the
        // calls that follow.
        Scenario* raw = player.get();
        addChild(std::move(player), tags::kWindow, tags::kWindow);
        raw->start();
        raw->setCallBack([this] { next(); });
    }
    addSkip([this] { leaveTo(SceneId::AreaSelect); });
    return true;
}

void Debut2::next() {
    // One second of fading plus one of full white, so the scene changes 2.0 s after the script
    // ends.
    addSheet({255, 255, 255}, 0)->runAction(sequence(fadeIn(1.0), delay(1.0), callBack([this] {
                                                         leaveTo(SceneId::TimeLeap);
                                                     })));
}
