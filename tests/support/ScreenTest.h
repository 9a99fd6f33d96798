#pragma once

// The world a screen runs in during its tests. Header-only: every binary that includes it
// already links the game libraries it names.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
#include "engine/scene/SceneRunner.h"
#include "state/DataManager.h"
#include "tests/support/TestSupport.h"

namespace testing_support {

// A fresh game per test (in the case's fresh runtime): the generated asset pack with the
// shared atlas, its own writable folder and settings, a virtual wall clock, fixed randomness,
// a recording host and a recording audio backend. No scene is registered, so scene requests
// are only recorded.
class ScreenTest : public ::testing::Test {
  public:
    static constexpr int32_t kStart = 1'700'000'000;

  protected:
    void SetUp() override {
        ASSERT_TRUE(engine::FileUtils::setWritablePath(saves.path()));
        std::vector<std::string> paths = searchPathsBeforePack();
        paths.push_back(SORVEL_ASSET_DIR);
        engine::FileUtils::setSearchPaths(paths);
        installServices();
    }

    // The host, the audio backend and the atlas of this world (again after a relaunch).
    void installServices() {
        host = std::make_shared<RecordingHost>();
        NativeCodeLauncher::setHost(host);
        auto backend = std::make_unique<engine::RecordingAudioBackend>();
        audio = backend.get();
        engine::AudioPlayer::shared().setBackend(std::move(backend));
        auto& frames = engine::SpriteFrameCache::shared();
        frames.setAtlasKey({{BuildSettings::kAtlasKeyParts[0], BuildSettings::kAtlasKeyParts[1],
                             BuildSettings::kAtlasKeyParts[2], BuildSettings::kAtlasKeyParts[3]}});
        ASSERT_TRUE(frames.addFramesFromAtlas("base0.plist", "base0.pvr.ccz"));
    }

    // The program ends and starts again on the same files (see relaunchRuntime).
    void relaunch() {
        relaunchRuntime();
        installServices();
    }

    // Folders searched before the generated pack (a test's own scripts, say).
    virtual std::vector<std::string> searchPathsBeforePack() const { return {}; }

    static engine::SceneRunner& runner() { return engine::SceneRunner::shared(); }
    static DataManager& dm() { return DataManager::getInstance(); }

    // Steps frames of 1/60 s.
    static void frames(int n) {
        for (int i = 0; i < n; ++i) {
            runner().stepFrame();
        }
    }
    static void endTutorial() {
        while (!dm().getTutorialEndFlg()) {
            dm().incTutorialState();
        }
    }

    std::vector<SceneId> requestedScenes() const {
        std::vector<SceneId> ids;
        for (const auto& r : SceneDirectory::requests()) {
            ids.push_back(r.id);
        }
        return ids;
    }
    bool played(const std::string& effect) const {
        const auto effects = audio->playedEffects();
        return std::find(effects.begin(), effects.end(), effect) != effects.end();
    }

    TempDir saves;
    ScopedClock clock{kStart};
    ScopedRandom random{777};
    std::shared_ptr<RecordingHost> host;
    engine::RecordingAudioBackend* audio = nullptr;  // owned by the audio player
};

}  // namespace testing_support
