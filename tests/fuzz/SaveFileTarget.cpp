// A damaged or hostile "data.plist": the game loads it, a session of play runs on what it
// read, and the state it saves must load back as it was.

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/base/Value.h"
#include "state/DataManager.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/robust/SaveSequence.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;
using engine::ValueMap;

constexpr const char* kName = "save";
// A rejected file is named by the reader and by the state that moves it aside.
constexpr int kMaxRejectionLines = 2;
// Taps of one session: enough to clear an area at level 0.
constexpr int kTaps = 30;

// Arguments are evaluated before the call, so a message built with save_sequence::differences() is
// computed even when the two states are equal.
void check(bool holds, const std::string& what) {
    if (!holds) {
        violation(kName, what);
    }
}

// A file whose name starts with the prefix is what run() takes as proof of rejection. Only the top
// level of the writable folder is searched, and the first match ends the search.
bool movedAside() {
    for (const auto& entry : fs::directory_iterator(writablePath())) {
        if (entry.path().filename().string().starts_with("data.plist.bad-")) {
            return true;
        }
    }
    return false;
}

// Gives the baseline that run() compares with after a rejected file: the state load() leaves when
// the case has just been reset and no input written.
ValueMap newGameState() {
    resetCase();
    DataManager& dm = DataManager::getInstance();
    dm.load();
    return save_sequence::stateOf(dm);
}

// What the screens ask and do, in the order of a launch: loading, title, area selection, a
// stretch of play on the main scene, leaving the app.
void playSession(DataManager& dm) {
    int date = dm.getPerDate();
    check(date >= 1 && date <= 30, "getPerDate out of 1..30: " + std::to_string(date));
    dm.incStartNum();

    dm.setShowEndingNo(-1);
    dm.getOpeningFlg();
    dm.getAreaOpenState(dm.getCurrentArea());
    const int areas = dm.getMaxAreaNum();
    // The indexes just outside the valid range 0 to areas - 1 must both give state 0.
    check(dm.getAreaOpenState(-1) == 0 && dm.getAreaOpenState(areas) == 0,
          "an area outside the catalog has a state");
    // Becomes the first area in state 1 or 2. It stays -1 when there is none, and the selection
    // below is then skipped.
    int offered = -1;
    for (int i = 0; i < areas; ++i) {
        int state = dm.getAreaOpenState(i);
        dm.getAreaName(i);
        dm.getAreaDetail(i);
        if (offered < 0 && (state == 1 || state == 2)) {
            offered = i;
        }
    }
    const int shared = dm.getRandomClearAreaNum();
    // kOpeningEntry is accepted before the area lookups, so it need not have a cleared state. Any
    // other result must be in state 3 or 4.
    check(shared == DataManager::kOpeningEntry ||
              (dm.getAreaOpenState(shared) == 3 || dm.getAreaOpenState(shared) == 4),
          "getRandomClearAreaNum chose an area that is not cleared: " + std::to_string(shared));
    dm.getCollectionName(shared);
    dm.getCollectionDetail(shared);
    dm.getAreaSelectSnsNo();
    if (offered >= 0 && dm.getTutorialEndFlg()) {
        dm.setSelectOpenArea(offered);
        dm.save();
    }

    const std::vector<int> mobs = dm.getMobNums();
    check(dm.getCurrentMobNum() == static_cast<int>(mobs.size()), "mob count and list differ");
    int init = dm.getInitMobNum();
    check(init >= 0 && init <= DataManager::kMobCapacity,
          "getInitMobNum out of 0..10: " + std::to_string(init));
    // Either -1 or the first entry of the list read above; with an empty list only -1 passes.
    int removal = dm.getRemoveType();
    check(removal == -1 || (!mobs.empty() && removal == mobs.front()),
          "getRemoveType names no present temptation");
    dm.getFeverFlg();
    if (dm.getSpawnFlg()) {
        int kind = dm.getSpawnMobNum();
        check(kind >= 0 && kind <= 3, "spawned kind out of 0..3: " + std::to_string(kind));
    }
    dm.getRareSpawnFlg();
    dm.getReviewFlg();
    dm.checkViewGoodAd();
    dm.checkAmoadInter();

    for (int tap = 0; tap < kTaps; ++tap) {
        // Read again on each tap, since the calls below may change it. The index wraps around:
        // with three entries, taps 0, 1, 2 and 3 take entries 0, 1, 2 and 0. An empty list skips
        // the removal and so the modulo by zero.
        std::vector<int> present = dm.getMobNums();
        if (!present.empty()) {
            dm.subMobNum(present[static_cast<size_t>(tap) % present.size()]);
        }
        dm.incExp();
        int per = dm.getExpPer();
        check(per >= 0 && per <= 100, "getExpPer out of 0..100: " + std::to_string(per));
        dm.getFormatExpNum();
        dm.save();
        // Within the range checked above, this means exactly 0. The area is cleared at most once
        // per session, because the loop ends here.
        if (per < 1) {
            dm.clearCurrentArea();
            break;
        }
    }
    if (dm.ending()) {
        int ending = dm.getEndingNo();
        check(ending >= 0 && ending <= 3, "getEndingNo out of 0..3: " + std::to_string(ending));
        dm.getViewEnding(ending);
        dm.resetData(ending);
        dm.save();
    }
    if (dm.getCouponNum() > 0) {
        dm.subCouponNum();
        dm.startFeverTime({});
    }
    dm.addCouponNum(1);
    check(dm.getCouponNum() <= DataManager::kCouponMax, "more coupons than the maximum");
    // Runs one step past both ends of 0..3. The results are dropped; the calls only have to cope
    // with such arguments.
    for (int kind = -1; kind <= 4; ++kind) {
        dm.getKillNum(kind);
        dm.getViewEnding(kind);
    }

    dm.setGoodAdTime();
    dm.save();
    dm.setNotification();
    // run() reads the file or loads it again right after the session, so pending saves must finish
    // first.
    dm.waitForSaves();
}

Verdict run(std::string_view bytes) {
    // Computed once, on the first case, and before the input is written, because newGameState()
    // resets the case itself.
    static const ValueMap newGame = newGameState();
    resetCase();
    const std::string path = writablePath() + "data.plist";
    writeFile(path, bytes);

    DataManager& dm = DataManager::getInstance();
    dm.load();
    const bool rejected = movedAside();
    // Exactly one must hold: the file was moved aside, or it is still at its path. Both or neither
    // is a violation.
    check(rejected != fs::exists(path), "the file is neither kept nor moved aside");
    if (rejected) {
        // Counted before playSession(), so lines logged during play cannot hide a silent rejection
        // or exceed the limit.
        check(caseLogLines() >= 1, "an unreadable save was set aside without a log line");
        check(caseLogLines() <= kMaxRejectionLines,
              "one unreadable save logged " + std::to_string(caseLogLines()) + " lines");
        check(save_sequence::stateOf(dm) == newGame,
              "an unreadable save did not give a new game; differs in" +
                  save_sequence::differences(save_sequence::stateOf(dm), newGame));
    }

    // Taken from the loaded state before play, as it decides which check follows the session.
    const bool tutorialOver = dm.getTutorialEndFlg();
    playSession(dm);
    if (tutorialOver) {
        // Whatever the file held, what the game saves loads back exactly.
        const ValueMap played = save_sequence::stateOf(dm);
        // The played state is already copied, so it can be compared after the relaunch. The
        // instance is then fetched anew and dm is no longer used.
        relaunchCase();
        DataManager& again = DataManager::getInstance();
        again.load();
        const ValueMap reloaded = save_sequence::stateOf(again);
        check(reloaded == played, "the saved state did not load back as it was; differs in" +
                                      save_sequence::differences(reloaded, played));
    } else if (!rejected) {
        // During the tutorial the session's save() calls must leave an accepted file byte for byte
        // as it was. A rejected one is no longer at this path to compare.
        check(readFile(path) == bytes, "a save was written during the tutorial");
    }
    checkNothingWrittenOutside(kName);
    return rejected ? Verdict::Rejected : Verdict::Accepted;
}

// Files the game itself saved, from a fresh game to a late lap.
std::vector<std::string> seeds() {
    std::vector<std::string> files;
    // Finishes the tutorial before play, since saves made during it are not expected to reach the
    // disk, and waits for the save before reading the file back.
    auto saved = [&files](auto&& play) {
        resetCase();
        DataManager& dm = DataManager::getInstance();
        dm.load();
        while (!dm.getTutorialEndFlg()) {
            dm.incTutorialState();
        }
        play(dm);
        dm.save();
        dm.waitForSaves();
        files.push_back(readFile(writablePath() + "data.plist"));
    };
    saved([](DataManager&) {});
    saved([](DataManager& dm) {
        for (int kind : {0, 1, 2, 0, 3, 1}) {
            dm.setMobNum(kind);
        }
        dm.subMobNum(0);
        dm.subMobNum(1);
        for (int i = 0; i < 7; ++i) {
            dm.incExp();
        }
        dm.addCouponNum(3);
        dm.setOpeningFlg(true);
        dm.setSelectOpenArea(0);
        dm.clearCurrentArea();
        dm.setAreaSelectSnsNo(0);
    });
    saved([](DataManager& dm) {
        for (int ending = 0; ending < 3; ++ending) {
            dm.setViewEnding(ending);
        }
        // Area 9 gets state 2, which playSession() can offer for selection; the others get 4,
        // which it counts as cleared.
        for (int i = 0; i < dm.getMaxAreaNum(); ++i) {
            dm.setAreaOpenState(i, i == 9 ? 2 : 4);
        }
        dm.setCurrentArea(9);
        for (int i = 0; i < 9; ++i) {
            dm.lvUp();
        }
        dm.resetData(dm.getEndingNo());
        dm.setMobNum(3);
        dm.setGoodAdTime();
        dm.setReviewFlg();
        dm.setReviewVersion(4);
        dm.setPopupVersion(2);
    });
    resetCase();
    return files;
}

}  // namespace

Target saveFileTarget() {
    return {kName, Grammar::Xml, &seeds, &run, 64 * 1024};
}

}  // namespace fuzz
