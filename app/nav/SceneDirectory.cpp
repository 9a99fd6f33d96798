/*
 * Turns scene ids into scenes and hands them to the scene runner. A change made through replace()
 * is logged as a request, then create() looks up the creator and has the runner build from it.
 * Creators and requests share one table owned by the current runtime, so registration has to come
 * before the first change in each runtime.
 */
#include "app/nav/SceneDirectory.h"

#include <array>
#include <map>

#include "engine/base/Log.h"
#include "engine/runtime/Runtime.h"

namespace {

// Indexed by the value of SceneId, so the order must match the enum: "Calendar" at index 8 is
// SceneId::Calendar.
constexpr std::array<const char*, 13> kNames = {
    "Splash",     "Loading",  "Title",  "Opening", "AreaSelect", "Game",  "Setting",
    "Collection", "Calendar", "Debut", "Debut2",  "TimeLeap",   "Ending",
};

struct Directory {
    std::map<SceneId, SceneDirectory::Creator> creators;
    std::vector<SceneDirectory::Request> requests;
};

Directory& directory() {
    return engine::Runtime::current().owned<Directory>([] { return new Directory(); });
}

}  // namespace

// at() throws for a value outside the table.
const char* sceneName(SceneId id) { return kNames.at(static_cast<size_t>(id)); }

std::optional<SceneId> sceneIdFromName(const std::string& name) {
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (name == kNames[i]) {
            return static_cast<SceneId>(i);
        }
    }
    return std::nullopt;
}

void SceneDirectory::registerScene(SceneId id, Creator creator) {
    // Assignment through [] lets a repeated registration overwrite the earlier creator.
    directory().creators[id] = std::move(creator);
}

std::shared_ptr<engine::Scene> SceneDirectory::create(SceneId id) {
    auto it = directory().creators.find(id);
    if (it == directory().creators.end()) {
        engine::logWarning("scene %s is not available", sceneName(id));
        return nullptr;
    }
    // Built for the window's shape now, even while the running screen keeps an older one.
    return engine::SceneRunner::shared().buildScene(it->second);
}

void SceneDirectory::replace(SceneId id, engine::SceneTransition transition) {
    // Must precede the early return, or requests for unregistered scenes would go unrecorded.
    directory().requests.push_back({id, transition});
    auto scene = create(id);
    if (!scene) {
        return;
    }
    engine::SceneRunner::shared().replaceScene(std::move(scene), transition);
}

const std::vector<SceneDirectory::Request>& SceneDirectory::requests() {
    // This is the live list: a later replace() or clearRequests() changes it and can invalidate
    // iterators.
    return directory().requests;
}

void SceneDirectory::clearRequests() { directory().requests.clear(); }

ScreenLayer* SceneDirectory::screenOf(engine::Scene* scene) {
    if (!scene) {
        return nullptr;
    }
    // Looks at direct children only, not deeper descendants.
    for (const auto& child : scene->children()) {
        if (auto* screen = dynamic_cast<ScreenLayer*>(child.get())) {
            return screen;
        }
    }
    return nullptr;
}

ScreenLayer* SceneDirectory::runningScreen() {
    return screenOf(engine::SceneRunner::shared().runningScene());
}
