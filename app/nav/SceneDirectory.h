#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneRunner.h"

// Every scene of the game.
enum class SceneId {
    Splash,
    Loading,
    Title,
    Opening,
    AreaSelect,
    Game,
    Setting,
    Collection,
    Calendar,
    Debut,
    Debut2,
    TimeLeap,
    Ending,
};

// The class name of a scene's screen ("Title", "AreaSelect", ...).
const char* sceneName(SceneId id);
std::optional<SceneId> sceneIdFromName(const std::string& name);

// The screen layer of a scene: every X::scene() wraps one of these, so that tools can tell
// which screen is running.
class ScreenLayer : public engine::Layer {
public:
    virtual SceneId screenId() const = 0;
};

// How screens lead to one another. Each screen module registers its X::scene() creators at
// start-up; a screen then changes scene by id, so screen modules do not link against each
// other. Requests for an unregistered scene are recorded (and logged) but change nothing,
// which lets a screen be tested alone.
class SceneDirectory {
public:
    using Creator = std::function<std::shared_ptr<engine::Scene>()>;

    // The creators and requests belong to the current runtime.
    static void registerScene(SceneId id, Creator creator);
    // A new scene of that id, or nullptr (logged) when none is registered.
    static std::shared_ptr<engine::Scene> create(SceneId id);
    // Replaces the running scene with a new scene of that id.
    static void replace(SceneId id,
                        engine::SceneTransition transition = engine::SceneTransition::none());

    // Every replace() so far, in order, with its transition.
    struct Request {
        SceneId id;
        engine::SceneTransition transition;
    };
    static const std::vector<Request>& requests();
    static void clearRequests();

    // The screen layer of a scene (its first ScreenLayer child), or nullptr.
    static ScreenLayer* screenOf(engine::Scene* scene);
    // The screen that counts as running: during a transition, the incoming one.
    static ScreenLayer* runningScreen();
};

// A scene holding one new screen layer of type T, made by T::create(); nullptr when that
// fails.
template <class T>
std::shared_ptr<engine::Scene> sceneWith(std::shared_ptr<T> layer) {
    if (!layer) {
        return nullptr;
    }
    auto scene = engine::Scene::create();
    scene->addChild(std::move(layer));
    return scene;
}
