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
#include "engine/base/Value.h"
#include "engine/image/SpriteFrameCache.h"
#include "engine/scene/SceneRunner.h"
#include "state/DataManager.h"
#include "tests/support/TestSupport.h"

namespace play_test {

constexpr int32_t kStart = 1'700'000'000;

// A fresh game per test: the generated asset pack with the shared atlas, its own writable
// folder and settings, a virtual wall clock, fixed randomness, a recording host and a
// recording audio backend. Scene requests go nowhere (no scene is registered).
class PlayTest : public ::testing::Test {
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
        DataManager::resetInstanceForTesting();
    }

    void TearDown() override {
        runner().reset();
        DataManager::resetInstanceForTesting();
        SceneDirectory::clearRequests();
        NativeCodeLauncher::setHost(nullptr);
        engine::AudioPlayer::shared().setBackend(nullptr);
        engine::KeyValueStore::resetShared();
    }

    static engine::SceneRunner& runner() { return engine::SceneRunner::shared(); }
    DataManager& dm() { return DataManager::getInstance(); }

    void endTutorial() {
        while (!dm().getTutorialEndFlg()) {
            dm().incTutorialState();
        }
    }

    // Steps frames of 1/60 s.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            runner().stepFrame();
        }
    }
    // Moves the wall clock on and lets one frame see it.
    void tick(int seconds) {
        clock->advance(seconds);
        runner().stepFrame();
    }

    // Loads a saved game made of these keys (the tutorial over unless the keys say otherwise).
    void loadSave(engine::ValueMap keys) {
        keys.emplace("_tutorialState", engine::Value(6));
        testing_support::writeWholeFile(DataManager::savePath(),
                                        engine::Plist::toXml(engine::Value(keys)));
        dm().load();
    }
    // The saved file as the next launch would read it; empty when there is none.
    engine::ValueMap readSave() {
        EXPECT_TRUE(dm().waitForSaves());
        if (!engine::FileUtils::isFileExist(DataManager::savePath())) {
            return {};
        }
        auto parsed =
            engine::Plist::parse(testing_support::readWholeFile(DataManager::savePath()), "test");
        return parsed ? parsed->asMap() : engine::ValueMap{};
    }
    bool saveExists() {
        dm().waitForSaves();
        return engine::FileUtils::isFileExist(DataManager::savePath());
    }

    std::vector<std::string> effects() const { return audio->playedEffects(); }
    bool played(const std::string& name) const {
        for (const auto& e : audio->playedEffects()) {
            if (e == name) {
                return true;
            }
        }
        return false;
    }

    testing_support::TempDir saves;
    testing_support::ScopedClock clock{kStart};
    testing_support::ScopedRandom random{777};
    std::shared_ptr<RecordingHost> host;
    engine::RecordingAudioBackend* audio = nullptr;  // owned by the audio player
};

}  // namespace play_test
