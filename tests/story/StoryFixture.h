#pragma once

#include <gtest/gtest.h>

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
#include "engine/base/Plist.h"
#include "engine/image/SpriteFrameCache.h"
#include "engine/scene/SceneRunner.h"
#include "engine/ui/MenuItem.h"
#include "state/DataManager.h"
#include "story/Skip.h"
#include "tests/support/TestSupport.h"

namespace story_test {

// A fresh game per test: the generated asset pack behind a folder of the test's own scripts,
// the shared atlas, its own writable folder and settings, a virtual wall clock, a recording
// host and a recording audio backend. No scene is registered, so scene requests are only
// recorded.
class StoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        runner().reset();
        ASSERT_TRUE(engine::FileUtils::setWritablePath(saves.path()));
        engine::FileUtils::setSearchPaths({fixtures.path(), SORVEL_ASSET_DIR});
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
        if (!frames.find("talk_tap_0.png")) {
            ASSERT_TRUE(frames.addFramesFromAtlas("base0.plist", "base0.pvr.ccz"));
        }
        DataManager::resetInstanceForTesting();
    }

    void TearDown() override {
        runner().reset();
        DataManager::getInstance().waitForSaves();
        DataManager::resetInstanceForTesting();
        SceneDirectory::unregisterAll();
        SceneDirectory::clearRequests();
        NativeCodeLauncher::setHost(nullptr);
        engine::AudioPlayer::shared().setBackend(nullptr);
        engine::KeyValueStore::resetShared();
        engine::FileUtils::setSearchPaths({SORVEL_ASSET_DIR});
    }

    static engine::SceneRunner& runner() { return engine::SceneRunner::shared(); }
    DataManager& dm() { return DataManager::getInstance(); }

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            runner().stepFrame();
        }
    }
    void seconds(double s) { runner().stepSeconds(s); }
    // Runs the scene now (a scene already running is ended first, so that input reaches the
    // new one at once).
    void showScene(std::shared_ptr<engine::Scene> scene) {
        if (runner().runningScene()) {
            runner().reset();
        }
        runner().runFirstScene(std::move(scene));
    }

    // Writes a script into the fixture folder; returns its asset name.
    std::string writeScript(const std::string& name, const engine::ValueMap& script) {
        EXPECT_TRUE(engine::FileUtils::createDirectories(fixtures.path() + "fixture"));
        const std::string asset = "fixture/" + name;
        EXPECT_TRUE(engine::Plist::writeDictionary(fixtures.file(asset), script));
        return asset;
    }
    // A script of the usual top-level keys and these steps.
    static engine::ValueMap script(engine::ValueArray steps, engine::ValueMap extra = {}) {
        engine::ValueMap map{{"bg", "story_bg_00.jpg"}, {"talkbg", "talk_window.png"},
                             {"fontcolor_r", 73},       {"fontcolor_g", 53},
                             {"fontcolor_b", 40},       {"scenario", std::move(steps)}};
        for (auto& [key, value] : extra) {
            map[key] = value;
        }
        return map;
    }

    std::vector<SceneId> requestedIds() const {
        std::vector<SceneId> ids;
        for (const auto& r : SceneDirectory::requests()) {
            ids.push_back(r.id);
        }
        return ids;
    }

    // Music started on the backend, in order.
    std::vector<std::string> musicPlayed() const {
        std::vector<std::string> names;
        for (const auto& e : audio->events()) {
            if (e.kind == engine::RecordingAudioBackend::Event::Kind::PlayMusic) {
                names.push_back(e.name);
            }
        }
        return names;
    }
    bool effectPlayed(const std::string& name) const {
        for (const auto& e : audio->playedEffects()) {
            if (e == name) {
                return true;
            }
        }
        return false;
    }

    // The centre of a skip control's button, in design points.
    static engine::Vec2 skipButtonCentre(const engine::Node& owner) {
        auto* skip = owner.childByTag<Skip>(Skip::kTag);
        EXPECT_NE(skip, nullptr);
        if (!skip || !skip->button()) {
            return {};
        }
        const engine::Size size = skip->button()->contentSize();
        return skip->button()->toWorld({size.width / 2, size.height / 2});
    }
    void pressSkip(const engine::Node& owner) { runner().tap(skipButtonCentre(owner)); }

    testing_support::TempDir saves;
    testing_support::TempDir fixtures;
    testing_support::ScopedClock clock{1'700'000'000};
    testing_support::ScopedRandom random{777};
    std::shared_ptr<RecordingHost> host;
    engine::RecordingAudioBackend* audio = nullptr;  // owned by the audio player
};

}  // namespace story_test
