#pragma once

// A deterministic run of play used by the save-loop child and the test that kills it: step i
// moves the whole saved state and the settings from what step i - 1 left to a state that is a
// closed function of i. The child gets there through the game's own operations (most of them
// relative: +1, append, remove the oldest), so a wrong reload shows up in every later file.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/KeyValueStore.h"
#include "engine/base/StringFormat.h"
#include "engine/base/Value.h"
#include "state/DataManager.h"

namespace save_sequence {

using engine::Value;
using engine::ValueArray;
using engine::ValueMap;

constexpr int kAreas = 10;
constexpr int kMobsKept = 6;
constexpr int32_t kClockStart = 1'700'000'000;
// More than the rare visitor's hour, so that every step stamps both spawn times.
constexpr int32_t kClockStep = 4000;

// The level goes up every seven steps until it reaches the table's last level (at step 63);
// from there the experience keeps counting.
constexpr int kLastLevelStep = 7 * (static_cast<int>(DataManager::kExpTable.size()) - 1);

inline int32_t clockAt(int step) {
    return kClockStart + step * kClockStep;
}

// Entries j in [1, n] with j % 4 == kind.
inline int entriesOfKind(int n, int kind) {
    if (n < 1) {
        return 0;
    }
    if (kind == 0) {
        return n / 4;
    }
    return n < kind ? 0 : (n - kind) / 4 + 1;
}

// The saved file after step (step >= 1); the file is absent before step 1.
inline ValueMap expectedSave(int step) {
    ValueArray mobs;
    for (int j = std::max(1, step - kMobsKept + 1); j <= step; ++j) {
        mobs.emplace_back(j % 4);
    }
    ValueArray kills;
    for (int kind = 0; kind < 3; ++kind) {
        kills.emplace_back(entriesOfKind(step - kMobsKept, kind));
    }
    ValueArray endings;
    for (int e = 0; e < 4; ++e) {
        endings.emplace_back(step >= 10 * (e + 1));
    }
    ValueArray areas;
    for (int a = 0; a < kAreas; ++a) {
        areas.emplace_back((step + a) % 5);
    }
    return ValueMap{
        {"_goodAdTime", Value(clockAt(step))},
        {"_mobNums", Value(std::move(mobs))},
        {"_lastSpawnTime", Value(clockAt(step))},
        {"_lastRareSpawnTime", Value(clockAt(step))},
        {"_startNum", Value(step)},
        {"_popupVersion", Value(2 * step)},
        {"_reviewVersion", Value(step + 1)},
        {"_tutorialState", Value(6)},
        {"_couponNum", Value(step % 10)},
        {"_reviewNo", Value(step >= 3 ? 1 : 0)},
        {"_exp", Value(step < kLastLevelStep ? step % 7 : step - kLastLevelStep)},
        {"_lv", Value(std::min(step, kLastLevelStep) / 7)},
        {"_charactorNum", Value(0)},
        {"_areaOpenState", Value(std::move(areas))},
        {"_killNums", Value(std::move(kills))},
        {"_viewEnding", Value(std::move(endings))},
        {"_currentArea", Value(step % 10)},
        {"_round", Value(0)},
        {"_openingFlg", Value(step % 2 == 1)},
        {"_areaSelectSnsNo", Value(step % 11 - 1)},
    };
}

// The settings file after step (step >= 1).
inline ValueMap expectedSettings(int step) {
    return ValueMap{{"key_se", Value(step * 7 % 13)},
                    {"key_sound", Value(step % 2)},
                    {"key_step", Value(step)}};
}

// What the state holds in memory, under the file's keys, read through the getters.
inline ValueMap stateOf(const DataManager& dm) {
    ValueArray mobs;
    for (int kind : dm.getMobNums()) {
        mobs.emplace_back(kind);
    }
    ValueArray kills, endings, areas;
    for (int kind = 0; kind < 3; ++kind) {
        kills.emplace_back(dm.getKillNum(kind));
    }
    for (int e = 0; e < 4; ++e) {
        endings.emplace_back(dm.getViewEnding(e));
    }
    for (int a = 0; a < dm.getMaxAreaNum(); ++a) {
        areas.emplace_back(dm.getAreaOpenState(a));
    }
    return ValueMap{
        {"_goodAdTime", Value(dm.getGoodAdTime())},
        {"_mobNums", Value(std::move(mobs))},
        {"_lastSpawnTime", Value(dm.getLastSpawnTime())},
        {"_lastRareSpawnTime", Value(dm.getLastRareSpawnTime())},
        {"_startNum", Value(dm.getStartNum())},
        {"_popupVersion", Value(dm.getPopupVersion())},
        {"_reviewVersion", Value(dm.getReviewVersion())},
        {"_tutorialState", Value(dm.getTutorialState())},
        {"_couponNum", Value(dm.getCouponNum())},
        {"_reviewNo", Value(dm.getReviewNo())},
        {"_exp", Value(dm.getExp())},
        {"_lv", Value(dm.getLv())},
        {"_charactorNum", Value(dm.getCharactorNum())},
        {"_areaOpenState", Value(std::move(areas))},
        {"_killNums", Value(std::move(kills))},
        {"_viewEnding", Value(std::move(endings))},
        {"_currentArea", Value(dm.getCurrentArea())},
        {"_round", Value(dm.getRound())},
        {"_openingFlg", Value(dm.getOpeningFlg())},
        {"_areaSelectSnsNo", Value(dm.getAreaSelectSnsNo())},
    };
}

// Moves memory from the state of step - 1 to the state of step (the clock must already read
// clockAt(step)). Writes nothing.
inline void applyStep(DataManager& dm, engine::KeyValueStore& settings, int step) {
    dm.incStartNum();
    if (step % 7 == 0 && step <= kLastLevelStep) {
        dm.lvUp();
    } else {
        dm.incExp();
    }
    if (step % 10 == 0) {
        while (dm.getCouponNum() > 0) {
            dm.subCouponNum();
        }
    } else {
        dm.addCouponNum(1);
    }
    dm.getSpawnFlg();
    dm.setMobNum(step % 4);
    if (dm.getCurrentMobNum() > kMobsKept) {
        dm.subMobNum(dm.getMobNums().front());
    }
    dm.getRareSpawnFlg();
    for (int a = 0; a < kAreas; ++a) {
        dm.setAreaOpenState(a, (step + a) % 5);
    }
    if (step % 10 == 0) {
        dm.setViewEnding(step / 10 - 1);
    }
    dm.setCurrentArea(step % 10);
    dm.setAreaSelectSnsNo(step % 11 - 1);
    dm.setReviewVersion(step + 1);
    dm.setPopupVersion(2 * step);
    dm.setGoodAdTime();
    if (step == 3) {
        dm.setReviewFlg();
    }
    dm.setOpeningFlg(step % 2 == 1);
    for (const auto& [key, value] : expectedSettings(step)) {
        settings.setInteger(key, value.asInt());
    }
}

// The keys whose values differ, for failure messages.
inline std::string differences(const ValueMap& got, const ValueMap& want) {
    std::string out;
    for (const auto& [key, value] : want) {
        auto it = got.find(key);
        if (it == got.end()) {
            out += " " + key + ":absent";
        } else if (!(it->second == value)) {
            out += " " + key;
        }
    }
    for (const auto& [key, value] : got) {
        if (!want.count(key)) {
            out += " +" + key;
        }
    }
    return out.empty() ? std::string(" none") : out;
}

}  // namespace save_sequence
