#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Value.h"

// The whole game state: progress, the temptations on the main scene, the timers that run over
// real time, and the saved file "data.plist" in the writable folder. Every screen reads and
// changes it directly, on the drawing thread only.
//
// Times are whole seconds since the epoch from engine::Clock. Area states: 0 closed, 1 open and
// newly offered, 2 open and offered (or being played), 3 cleared and not yet shown on the area
// selection, 4 cleared and shown. Temptation kinds: 0, 1, 2 (one per ordinary ending) and 3.
class DataManager {
  public:
    using Callback = std::function<void()>;

    // Experience needed to complete each level (index = level).
    static constexpr std::array<int, 10> kExpTable = {25,  35,  60,  100, 120,
                                                      180, 250, 350, 500, 700};
    static constexpr int kCouponMax = 9;
    static constexpr int kMobCapacity = 10;
    static constexpr int kSpawnInterval = 9;         // seconds
    static constexpr int kRareSpawnInterval = 3600;  // seconds
    static constexpr int kFeverLength = 4;           // seconds after the start second
    static constexpr int kGoodAdGap = 300;           // seconds away before the return advert
    static constexpr int kInterstitialGap = 60;      // seconds
    // Tutorial state from which the tutorial has ended.
    static constexpr int kTutorialEnded = 6;
    // Gallery entry that stands for the opening; it shares the tenth gallery record.
    static constexpr int kOpeningEntry = 99;

    // The runtime's single state, created on first use (reading "area.plist" and
    // "collection.plist" from the asset search paths) and ended with the runtime. Not to be
    // kept across runtimes.
    static DataManager& getInstance();

    DataManager(const DataManager&) = delete;
    DataManager& operator=(const DataManager&) = delete;

    // --- Saved file -------------------------------------------------------------------
    // Reads "data.plist" into the fields. The four lists are reset first (area 0 in state 2,
    // no temptations, no kills, no endings); an absent or empty file keeps every other field.
    // A file that exists but cannot be read is moved aside to "data.plist.bad-<now>" and the
    // game starts anew. Values the game never writes (a kind outside 0-3, more than ten
    // temptations, an ongoing tutorial, no area to play, counters out of their ranges) are
    // brought back into range with one log line. Waits for queued saves so that it always
    // reads the newest one.
    void load();
    // The foreground hook's reload: as load(), except that a file that is gone, damaged or
    // empty leaves memory as it is (it is newer than anything on disk) and saves it again,
    // with one log line. False when it read nothing.
    bool reload();
    // Queues the whole state for writing to "data.plist" (a durable replacement on the file
    // writer's thread; this thread only serialises). Does nothing until the tutorial has
    // ended. A failed write leaves the old file as it was and logs (the first failure in a
    // row, then a count now and then). A state that would not fit the 4 MB the reader takes
    // is not written at all.
    void save();
    // Blocks until every save queued so far is on disk. False if a file write queued since
    // the previous wait failed. The background and quit hooks call it after save().
    bool waitForSaves();
    // The newest save that has finished failed or was refused, so the file is older than
    // memory and must not be read back over it. Cleared by the next good save; does not wait.
    bool getSaveFailedFlg() const;
    // Where the state is saved: writable folder + "data.plist".
    static std::string savePath();

    bool getTutorialEndFlg() const;  // tutorial state greater than 5
    int getTutorialState() const;
    void incTutorialState();

    int getStartNum() const;  // launches that reached the title screen
    void incStartNum();

    bool getOpeningFlg() const;
    void setOpeningFlg(bool seen);

    // Raised by the foreground hook, cleared by the main scene once it has topped up.
    bool getForgroundFlg() const;
    void setForgroundFlg(bool raised);

    // --- Temptations over real time ---------------------------------------------------
    // Whether one temptation is due now (every 9 s, without interval during a fever; never
    // during the tutorial or with more than 9 present). True moves the last spawn time to now.
    bool getSpawnFlg();
    // Chooses the kind of the next temptation and appends it to the list.
    int getSpawnMobNum();
    void setMobNum(int kind);
    std::vector<int> getMobNums() const;  // oldest first
    int getCurrentMobNum() const;
    // Temptations a freshly built main scene should hold at least: one per 9 s since the
    // last spawn, at most 10. Changes nothing.
    int getInitMobNum() const;
    // Kind of the oldest temptation when a full list is due for renewal (more than 9 s since
    // the last spawn), else -1. Changes nothing.
    int getRemoveType() const;
    // Takes the oldest temptation of that kind off the list and counts a kill for it. Kind 3
    // (and any kind other than 0, 1, 2) leaves the list without counting: there are kill
    // counts for the three ordinary kinds only. Nothing happens when no entry has that kind.
    void subMobNum(int kind);
    // Kills of kind 0, 1 or 2 over all laps; 0 for any other kind.
    int getKillNum(int kind) const;
    // True at most once per 3600 s; true moves the last rare-visitor time to now.
    bool getRareSpawnFlg();
    // Starts a fever now; the callback is kept but never invoked here.
    void startFeverTime(Callback callback);
    bool getFeverFlg() const;  // from the start second through 4 s after it

    // --- Experience, levels, areas, laps ----------------------------------------------
    void incExp();
    // Share of the current level still missing, 0 to 100 (100 at experience 0).
    int getExpPer() const;
    // "remaining/needed", for example "20/25"; "0/25" once the need is met or exceeded.
    std::string getFormatExpNum() const;
    // Day of the month, 1 to 30, that the progress of the level stands for.
    int getPerDate() const;
    void lvUp();  // level + 1, experience 0
    int getLv() const;
    int getCharactorNum() const;

    int getMaxAreaNum() const;  // number of areas in the catalog
    // State of an area; 0 for an index outside the catalog (setting one is ignored).
    int getAreaOpenState(int index) const;
    void setAreaOpenState(int index, int state);
    int getCurrentArea() const;
    void setCurrentArea(int index);
    // The player chose an area: offered areas (1) become 2, cleared ones (3) become 4, the
    // area becomes current and, unless it is area 0, the level goes up.
    void setSelectOpenArea(int area);
    // Opens new areas after the current one was cleared.
    void setNextOpenArea();
    // The current area has been cleared: it goes to state 3, becomes the share area, new
    // areas open and the state is saved. The main scene calls it when the bar is full.
    void clearCurrentArea();
    // A uniform choice among 99 (the opening) and every cleared area.
    int getRandomClearAreaNum() const;
    bool ending() const;  // every area is cleared (state 3 or 4)

    int getRound() const;  // completed laps
    // Ends the lap with the ending played (a pending replay changes nothing). Does not save.
    void resetData(int endingNo);
    // Ending to play, 0 to 4: a pending replay, else 3 once 0, 1 and 2 were reached, else
    // the unreached ordinary ending with the most kills (lowest number on a tie).
    int getEndingNo() const;
    void setShowEndingNo(int endingNo);      // -1 clears the replay request
    bool getShowEndingFlg() const;           // an ending replay is pending
    bool getViewEnding(int endingNo) const;  // endingNo 0 to 3
    void setViewEnding(int endingNo);

    // --- Catalogs ---------------------------------------------------------------------
    // Texts of area and gallery records; empty for a record the catalog does not have.
    // Details have every backslash-n pair turned into a line break. Entry 99 reads record 9.
    std::string getAreaName(int index) const;
    std::string getAreaDetail(int index) const;
    std::string getCollectionName(int entry) const;
    std::string getCollectionDetail(int entry) const;

    // --- Reminders, items, promotion timers ---------------------------------------------
    // Schedules the three reminders (after the tutorial, unless "key_push" is 0).
    void setNotification();
    // Cancels reminders 1, 2 and 3.
    void resetNotification();

    int getCouponNum() const;
    void addCouponNum(int n);  // at most 9 in all
    void subCouponNum();       // no lower bound; callers check first

    bool getReviewFlg() const;  // the review offer may be shown
    void setReviewFlg();        // the review offer has been used
    int getReviewVersion() const;
    void setReviewVersion(int version);
    int getPopupVersion() const;
    void setPopupVersion(int version);

    void setGoodAdTime();          // the app leaves now
    bool checkViewGoodAd() const;  // more than 300 s since leaving

    // The clock ran `ahead` seconds past the real one, which reads `realNow` (a run on a fast
    // virtual clock): every time stamp moves back by `ahead`, as if the run had begun that
    // much earlier, and one still later than `realNow` (left by an earlier such run) becomes
    // `realNow`, so that nothing waits in the future of the real clock. Stamps at 0 (never)
    // stay 0 and none goes below 0. Saves nothing by itself.
    void moveTimesBack(int32_t ahead, int32_t realNow);

    void setVideoAdFlg(bool available);
    bool getVideoAdFlg() const;
    void setAreaSelectSnsNo(int area);  // -1: nothing to share
    int getAreaSelectSnsNo() const;
    // Lets an interstitial through at most once per 60 s.
    bool checkAmoadInter();

    // Saved fields that no rule of the game reads back, for tools that show the state.
    int getExp() const { return exp_; }
    int getReviewNo() const { return reviewNo_; }
    int32_t getLastSpawnTime() const { return lastSpawnTime_; }
    int32_t getLastRareSpawnTime() const { return lastRareSpawnTime_; }
    int32_t getGoodAdTime() const { return goodAdTime_; }
    int32_t getFeverStartTime() const { return feverStartTime_; }
    int32_t getAmoadInterTime() const { return amoadInterTime_; }
    int getShowEndingNo() const { return showEndingNo_; }

    int today() const;  // local date as YYYYMMDD
    int hour() const;   // local hour, 0 to 23

  private:
    DataManager();

    int expNeeded() const;
    void resetLists();
    void readFile(const engine::ValueMap& file);
    // Brings every saved field back into the range the game's rules work in; returns the
    // file keys of the fields it changed.
    std::vector<std::string> keepInRange();
    engine::ValueMap toDictionary() const;

    engine::ValueArray areaCatalog_;
    engine::ValueArray collectionCatalog_;
    int startNum_ = 0;
    int tutorialState_ = 0;
    int reviewVersion_ = 1;
    int popupVersion_ = 0;
    int32_t lastSpawnTime_ = 0;
    int32_t lastRareSpawnTime_ = 0;
    // Lists are kept typed and converted when read, so the file always gets the types it
    // declares whatever a damaged file held.
    std::vector<int> mobNums_;
    std::array<int, 3> killNums_{};
    std::array<bool, 4> viewEnding_{};
    std::vector<int> areaOpenState_;
    int charactorNum_ = 0;
    int couponNum_ = 0;
    int reviewNo_ = 0;
    int exp_ = 0;
    int lv_ = 0;
    int round_ = 0;
    bool videoAdFlg_ = false;
    int32_t feverStartTime_ = 0;
    int currentArea_ = 0;
    Callback feverCallback_;
    int showEndingNo_ = -1;
    bool openingFlg_ = false;
    int areaSelectSnsNo_ = -1;
    int32_t goodAdTime_ = 0;
    int32_t amoadInterTime_ = 0;
    bool forgroundFlg_ = false;
    bool saveRefused_ = false;  // the newest save was too large to be read back
};
