#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "app/shell/GameApp.h"
#include "engine/base/Plist.h"
#include "engine/base/Value.h"
#include "play/Game.h"
#include "play/Mob.h"
#include "play/RareMob.h"
#include "tests/support/SceneProbe.h"
#include "tests/support/ScreenTest.h"

namespace clock_test {

constexpr int32_t kStart = testing_support::ScreenTest::kStart;
constexpr int32_t kDay = 86'400;

inline engine::ValueArray ints(std::initializer_list<int> items) {
    engine::ValueArray out;
    for (int item : items) {
        out.emplace_back(item);
    }
    return out;
}

// What a player who has played a while has saved: four temptations, kills of every kind, some
// experience, coupons, a second lap with ending 0 reached (so new temptations are of kind 1
// or 2 only), areas in several states. The last spawn was 3 s before kStart.
struct Played {
    std::vector<int> mobs = {0, 1, 2, 1};
    std::vector<int> kills = {3, 4, 5};
    int exp = 7;
    int lv = 1;
    int coupons = 4;
    std::vector<int> areas = {2, 4, 3, 1, 0, 0, 0, 0, 0, 0};
    int32_t lastSpawn = kStart - 3;
    int32_t lastRare = kStart - 10;
    int32_t leftAt = kStart - 1000;

    engine::ValueMap file() const {
        auto list = [](const std::vector<int>& v) {
            engine::ValueArray out;
            for (int i : v) {
                out.emplace_back(i);
            }
            return engine::Value(out);
        };
        return {
            {"_goodAdTime", engine::Value(leftAt)},
            {"_mobNums", list(mobs)},
            {"_lastSpawnTime", engine::Value(lastSpawn)},
            {"_lastRareSpawnTime", engine::Value(lastRare)},
            {"_startNum", engine::Value(5)},
            {"_popupVersion", engine::Value(1)},
            {"_reviewVersion", engine::Value(2)},
            {"_tutorialState", engine::Value(7)},
            {"_couponNum", engine::Value(coupons)},
            {"_reviewNo", engine::Value(0)},
            {"_exp", engine::Value(exp)},
            {"_lv", engine::Value(lv)},
            {"_charactorNum", engine::Value(0)},
            {"_areaOpenState", list(areas)},
            {"_killNums", list(kills)},
            {"_viewEnding",
             engine::Value(engine::ValueArray{engine::Value(true), engine::Value(false),
                                              engine::Value(false), engine::Value(false)})},
            {"_currentArea", engine::Value(0)},
            {"_round", engine::Value(1)},
            {"_openingFlg", engine::Value(true)},
            {"_areaSelectSnsNo", engine::Value(-1)},
        };
    }
};

// The main scene on the scene runner, with the application object's background and foreground
// hooks. No scene is registered, so the main scene stays on screen whatever it asks for.
class ClockTest : public testing_support::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        app = &GameApp::instance();
    }

    void loadSave(const engine::ValueMap& keys) {
        testing_support::writeWholeFile(DataManager::savePath(),
                                        engine::Plist::toXml(engine::Value(keys)));
        dm().load();
    }
    void startGame() {
        runner().runFirstScene(Game::scene());
        ASSERT_NE(game(), nullptr);
    }
    static Game* game() { return dynamic_cast<Game*>(SceneDirectory::runningScreen()); }

    static std::vector<Mob*> mobs() {
        std::vector<Mob*> out;
        for (int tag = 4; tag <= 13; ++tag) {
            if (auto* mob = game()->childByTag<Mob>(tag)) {
                out.push_back(mob);
            }
        }
        return out;
    }
    static int mobCount() { return static_cast<int>(mobs().size()); }
    static RareMob* visitor() { return game()->childByTag<RareMob>(14); }

    // Sets the wall clock and lets `n` frames see it.
    void at(int32_t seconds, int n = 1) {
        clock->set(seconds);
        frames(n);
    }

    // Taps a temptation where nothing drawn above it (another temptation, the visitor, a
    // button) takes the touch first; the kind of the one that went, or -1.
    int tapOne() {
        const std::vector<Mob*> all = mobs();
        for (size_t i = 0; i < all.size(); ++i) {
            Mob* mob = all[i];
            if (!mob->touchable()) {
                continue;
            }
            std::vector<engine::Rect> above = testing_support::itemBoxes(*game());
            for (size_t j = i + 1; j < all.size(); ++j) {
                above.push_back(testing_support::worldBox(*all[j]));
            }
            if (RareMob* cat = visitor()) {
                above.push_back(testing_support::worldBox(*cat));
            }
            if (auto p = testing_support::clearPointOf(*mob, above)) {
                const int kind = mob->getType();
                runner().tap(*p);
                return mob->touchable() ? -1 : kind;
            }
        }
        return -1;
    }

    // The saved file as the next launch would read it.
    static engine::ValueMap savedFile() {
        EXPECT_TRUE(dm().waitForSaves());
        auto parsed =
            engine::Plist::parse(testing_support::readWholeFile(DataManager::savePath()), "save");
        EXPECT_TRUE(parsed.has_value());
        return parsed ? parsed->asMap() : engine::ValueMap{};
    }

    // Every one of the 20 saved keys holds what memory holds.
    static void expectFileMatchesMemory() {
        const engine::ValueMap file = savedFile();
        ASSERT_EQ(file.size(), 20u);
        DataManager& d = dm();
        auto num = [&file](const char* key) { return file.at(key).asInt64(); };
        auto list = [&file](const char* key) {
            std::vector<int64_t> out;
            for (const auto& v : file.at(key).asArray()) {
                out.push_back(v.asInt64());
            }
            return out;
        };
        EXPECT_EQ(num("_goodAdTime"), d.getGoodAdTime());
        EXPECT_EQ(num("_lastSpawnTime"), d.getLastSpawnTime());
        EXPECT_EQ(num("_lastRareSpawnTime"), d.getLastRareSpawnTime());
        EXPECT_EQ(num("_startNum"), d.getStartNum());
        EXPECT_EQ(num("_popupVersion"), d.getPopupVersion());
        EXPECT_EQ(num("_reviewVersion"), d.getReviewVersion());
        EXPECT_EQ(num("_tutorialState"), d.getTutorialState());
        EXPECT_EQ(num("_couponNum"), d.getCouponNum());
        EXPECT_EQ(num("_reviewNo"), d.getReviewNo());
        EXPECT_EQ(num("_exp"), d.getExp());
        EXPECT_EQ(num("_lv"), d.getLv());
        EXPECT_EQ(num("_charactorNum"), d.getCharactorNum());
        EXPECT_EQ(num("_currentArea"), d.getCurrentArea());
        EXPECT_EQ(num("_round"), d.getRound());
        EXPECT_EQ(num("_areaSelectSnsNo"), d.getAreaSelectSnsNo());
        EXPECT_EQ(file.at("_openingFlg").asBool(), d.getOpeningFlg());
        const std::vector<int> mobsNow = d.getMobNums();
        EXPECT_EQ(list("_mobNums"), std::vector<int64_t>(mobsNow.begin(), mobsNow.end()));
        std::vector<int64_t> areas;
        for (int i = 0; i < d.getMaxAreaNum(); ++i) {
            areas.push_back(d.getAreaOpenState(i));
        }
        EXPECT_EQ(list("_areaOpenState"), areas);
        EXPECT_EQ(list("_killNums"),
                  (std::vector<int64_t>{d.getKillNum(0), d.getKillNum(1), d.getKillNum(2)}));
        std::vector<bool> endings;
        for (const auto& v : file.at("_viewEnding").asArray()) {
            endings.push_back(v.asBool());
        }
        EXPECT_EQ(endings, (std::vector<bool>{d.getViewEnding(0), d.getViewEnding(1),
                                              d.getViewEnding(2), d.getViewEnding(3)}));
    }

    // The progress a clock change must not touch, given how many temptations of each kind
    // have left since `played` was loaded, how many were tapped and how many coupons used.
    static void expectProgressIntact(const Played& played, const std::vector<int>& left, int tapped,
                                     int couponsUsed = 0) {
        DataManager& d = dm();
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(d.getKillNum(k), played.kills[k] + left[static_cast<size_t>(k)])
                << "kills of kind " << k;
        }
        EXPECT_EQ(d.getExp(), played.exp + tapped);
        EXPECT_EQ(d.getLv(), played.lv);
        EXPECT_EQ(d.getCouponNum(), played.coupons - couponsUsed);
        for (size_t i = 0; i < played.areas.size(); ++i) {
            EXPECT_EQ(d.getAreaOpenState(static_cast<int>(i)), played.areas[i]) << "area " << i;
        }
        EXPECT_TRUE(d.getViewEnding(0));
        EXPECT_EQ(d.getRound(), 1);
        EXPECT_EQ(d.getStartNum(), 5);
        // At most ten, and only kinds the rules spawn (ending 0 is reached: 1 and 2 are new).
        const std::vector<int> list = d.getMobNums();
        EXPECT_LE(list.size(), 10u);
        for (int kind : list) {
            EXPECT_TRUE(kind >= 0 && kind <= 2) << kind;
        }
    }

    // Every saved stamp lies among the clock readings of the test.
    static void expectStampsWithin(int64_t earliest, int64_t latest) {
        const engine::ValueMap file = savedFile();
        for (const char* key : {"_goodAdTime", "_lastSpawnTime", "_lastRareSpawnTime"}) {
            const int64_t v = file.at(key).asInt64();
            EXPECT_GE(v, earliest) << key;
            EXPECT_LE(v, latest) << key;
        }
    }

    GameApp* app = nullptr;
};

}  // namespace clock_test
