#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/NativeCodeLauncher.h"
#include "bridge/RecordingHost.h"
#include "engine/base/AsyncFileWriter.h"
#include "engine/base/FileUtils.h"
#include "engine/base/KeyValueStore.h"
#include "engine/base/Plist.h"
#include "engine/base/StringFormat.h"
#include "engine/base/Value.h"
#include "state/DataManager.h"
#include "tests/support/TestSupport.h"

namespace state_test {

using engine::Value;
using engine::ValueArray;
using engine::ValueMap;

constexpr int32_t kStart = 1'700'000'000;

// Catalog records with a two-line detail, as the content files write it.
inline ValueArray catalogRecords(const std::string& prefix, int count) {
    ValueArray records;
    for (int i = 0; i < count; ++i) {
        ValueMap record;
        record["name"] = Value(engine::format("%s %d", prefix.c_str(), i));
        record["detail"] =
            Value(engine::format("%s %d line 1\\nline 2\\nline 3", prefix.c_str(), i));
        records.emplace_back(std::move(record));
    }
    return records;
}

// A fresh game state per test: its own writable folder and settings, ten catalog areas, a
// virtual clock, a recording host.
class StateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(engine::FileUtils::setWritablePath(saves.path()));
        writeCatalogs(10);
        host = std::make_shared<RecordingHost>();
        NativeCodeLauncher::setHost(host);
    }

    // The next launch on the same files: a new state that reads the catalogs again.
    void relaunch() {
        testing_support::relaunchRuntime();
        NativeCodeLauncher::setHost(host);
    }

    void writeCatalogs(int areas) {
        testing_support::writeWholeFile(assets.file("area.plist"),
                                        engine::Plist::toXml(Value(catalogRecords("area", areas))));
        testing_support::writeWholeFile(
            assets.file("collection.plist"),
            engine::Plist::toXml(Value(catalogRecords("collection", 10))));
        engine::FileUtils::setSearchPaths({assets.path()});
    }

    DataManager& dm() { return DataManager::getInstance(); }

    void endTutorial() {
        while (!dm().getTutorialEndFlg()) {
            dm().incTutorialState();
        }
    }

    std::string savePath() const { return saves.file("data.plist"); }
    bool saveExists() const { return engine::FileUtils::isFileExist(savePath()); }

    void writeSave(const ValueMap& keys) {
        testing_support::writeWholeFile(savePath(), engine::Plist::toXml(Value(keys)));
    }
    // Loads a saved game made of these keys on top of an ended tutorial.
    void loadSave(ValueMap keys) {
        keys.emplace("_tutorialState", Value(6));
        writeSave(keys);
        dm().load();
    }
    // The saved file as the next launch would read it.
    ValueMap readSave() {
        EXPECT_TRUE(dm().waitForSaves());
        auto parsed = engine::Plist::parse(testing_support::readWholeFile(savePath()), "test");
        EXPECT_TRUE(parsed.has_value());
        return parsed ? parsed->asMap() : ValueMap{};
    }

    std::vector<int> areaStates() {
        std::vector<int> states;
        for (int i = 0; i < dm().getMaxAreaNum(); ++i) {
            states.push_back(dm().getAreaOpenState(i));
        }
        return states;
    }
    std::vector<bool> viewedEndings() {
        return {dm().getViewEnding(0), dm().getViewEnding(1), dm().getViewEnding(2),
                dm().getViewEnding(3)};
    }
    std::vector<int> killNums() {
        return {dm().getKillNum(0), dm().getKillNum(1), dm().getKillNum(2)};
    }

    testing_support::TempDir saves;
    testing_support::TempDir assets;
    testing_support::ScopedClock clock{kStart};
    std::shared_ptr<RecordingHost> host;
};

inline ValueArray ints(std::initializer_list<int> items) {
    ValueArray out;
    for (int item : items) {
        out.emplace_back(item);
    }
    return out;
}

inline ValueArray bools(std::initializer_list<bool> items) {
    ValueArray out;
    for (bool item : items) {
        out.emplace_back(item);
    }
    return out;
}

}  // namespace state_test
