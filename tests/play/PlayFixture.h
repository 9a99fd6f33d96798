#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/FileUtils.h"
#include "engine/base/Plist.h"
#include "engine/base/Value.h"
#include "state/DataManager.h"
#include "tests/support/ScreenTest.h"

namespace play_test {

constexpr int32_t kStart = testing_support::ScreenTest::kStart;

class PlayTest : public testing_support::ScreenTest {
  protected:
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
};

}  // namespace play_test
