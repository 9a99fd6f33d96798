#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/audio/AudioManager.h"
#include "app/nav/SceneDirectory.h"
#include "bridge/BuildSettings.h"
#include "bridge/NativeCodeLauncher.h"
#include "bridge/RecordingHost.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/audio/RecordingAudioBackend.h"
#include "engine/base/FileUtils.h"
#include "engine/base/KeyValueStore.h"
#include "engine/image/SpriteFrameCache.h"
#include "engine/scene/Label.h"
#include "engine/scene/SceneRunner.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Menu.h"
#include "state/DataManager.h"
#include "tests/support/TestSupport.h"

namespace menus_test {

constexpr int32_t kStart = 1'700'000'000;

// A fresh game per test: the generated asset pack with the shared atlas, its own writable
// folder and settings, a virtual wall clock, a recording host and a recording audio backend.
// No scene is registered, so scene changes are only recorded.
class MenusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        runner().reset();
        ASSERT_TRUE(engine::FileUtils::setWritablePath(saves.path()));
        engine::FileUtils::setSearchPaths({SORVEL_ASSET_DIR});
        engine::KeyValueStore::resetShared();
        host = std::make_shared<RecordingHost>();
        NativeCodeLauncher::setHost(host);
        auto backend = std::make_unique<engine::RecordingAudioBackend>();
        audio = backend.get();
        engine::AudioPlayer::shared().setBackend(std::move(backend));
        AudioManager::getInstance().resetForTesting();
        SceneDirectory::unregisterAll();
        SceneDirectory::clearRequests();
        auto& frames = engine::SpriteFrameCache::shared();
        frames.setAtlasKey({{BuildSettings::kAtlasKeyParts[0], BuildSettings::kAtlasKeyParts[1],
                             BuildSettings::kAtlasKeyParts[2], BuildSettings::kAtlasKeyParts[3]}});
        if (!frames.find("window_x.png")) {
            ASSERT_TRUE(frames.addFramesFromAtlas("base0.plist", "base0.pvr.ccz"));
        }
        freshGame();
    }

    void TearDown() override {
        runner().reset();
        // The bridge keeps a pending share callback across scenes; do not hand it to the next
        // test.
        if (NativeCodeLauncher::hasShareCallback()) {
            callbackShare();
        }
        DataManager::resetInstanceForTesting();
        SceneDirectory::unregisterAll();
        SceneDirectory::clearRequests();
        NativeCodeLauncher::setHost(nullptr);
        engine::AudioPlayer::shared().setBackend(nullptr);
        engine::KeyValueStore::resetShared();
    }

    static engine::SceneRunner& runner() { return engine::SceneRunner::shared(); }
    DataManager& dm() { return DataManager::getInstance(); }
    static engine::KeyValueStore& store() { return engine::KeyValueStore::shared(); }

    // A new game as launch leaves it: no saved file, area 0 in state 2.
    void freshGame() {
        DataManager::resetInstanceForTesting();  // waits for queued saves
        std::remove(DataManager::savePath().c_str());
        DataManager::getInstance().load();
    }
    // The next launch: the saved state read back.
    void relaunch() {
        ASSERT_TRUE(dm().waitForSaves());
        DataManager::resetInstanceForTesting();
        DataManager::getInstance().load();
    }

    void endTutorial() {
        while (!dm().getTutorialEndFlg()) {
            dm().incTutorialState();
        }
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            runner().stepFrame();
        }
    }

    // Shows a scene as the first one and lets one frame run.
    void show(std::shared_ptr<engine::Scene> scene) {
        ASSERT_TRUE(scene);
        runner().runFirstScene(std::move(scene));
        runner().stepFrame();
    }
    // A tap at a design point, then one frame.
    void tapAt(engine::Vec2 p) {
        runner().tap(p);
        runner().stepFrame();
    }

    std::vector<SceneId> requestedScenes() const {
        std::vector<SceneId> ids;
        for (const auto& r : SceneDirectory::requests()) {
            ids.push_back(r.id);
        }
        return ids;
    }
    bool played(const std::string& name) const {
        auto e = audio->playedEffects();
        return std::find(e.begin(), e.end(), name) != e.end();
    }
    std::vector<std::string> views() const { return host->textsPassedTo("CCGATrackerSendView"); }
    bool viewed(const std::string& name) const {
        auto v = views();
        return std::find(v.begin(), v.end(), name) != v.end();
    }
    int hostCalls(const std::string& method) const {
        return static_cast<int>(host->callsTo(method).size());
    }

    testing_support::TempDir saves;
    testing_support::ScopedClock clock{kStart};
    testing_support::ScopedRandom random{777};
    std::shared_ptr<RecordingHost> host;
    engine::RecordingAudioBackend* audio = nullptr;  // owned by the audio player
};

// Every node below `root` (depth first) that is of type T and passes `pred`.
template <class T, class Pred>
std::vector<T*> findAll(engine::Node& root, Pred pred) {
    std::vector<T*> found;
    std::vector<engine::Node*> stack{&root};
    while (!stack.empty()) {
        engine::Node* n = stack.back();
        stack.pop_back();
        if (auto* t = dynamic_cast<T*>(n); t && pred(*t)) {
            found.push_back(t);
        }
        for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) {
            stack.push_back(it->get());
        }
    }
    return found;
}

// Sprites showing a picture file (by the texture's name).
std::vector<engine::Sprite*> spritesOf(engine::Node& root, const std::string& file);
// Labels with exactly that text.
std::vector<engine::Label*> labelsWith(engine::Node& root, const std::string& text);
// Menu items whose normal picture is that file or frame.
std::vector<engine::MenuItem*> itemsOf(engine::Node& root, const std::string& picture);
// The world centre of a node's content.
engine::Vec2 worldCentre(const engine::Node& node);

}  // namespace menus_test
