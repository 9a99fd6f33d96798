#include "state/DataManager.h"
#include "engine/runtime/Runtime.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "bridge/NativeCodeLauncher.h"
#include "engine/base/AsyncFileWriter.h"
#include "engine/base/Clock.h"
#include "engine/base/FileUtils.h"
#include "engine/base/KeyValueStore.h"
#include "engine/base/Log.h"
#include "engine/base/Plist.h"
#include "engine/base/Random.h"
#include "engine/base/StringFormat.h"
#include "utils/Utils.h"

using engine::Value;
using engine::ValueArray;
using engine::ValueMap;

namespace {

constexpr const char* kSaveFileName = "data.plist";

// The id links scheduling to cancelling: resetNotification cancels by the ids setNotification
// used, so they must stay distinct. The delays below are one hour (3600), two days (172800) and
// three days (259200).
struct Reminder {
    int id;
    int delay;  // seconds after leaving
    const char* text;
};

// The trailing ideographic spaces belong to the texts: they shape the notification's lines.
constexpr Reminder kReminders[] = {
    {1, 3600, "猫看着这边好像想说什么…。要试着对话吗？　　　　　　　　　"},
    {2, 172800, "…( ﾟдﾟ)ハッ！现在不是悠闲的休息的时候吧！？　　　　　　　"},
    {3, 259200, "暑假会一直继续…啊，还…没关系…有关系！？　　　　　　　　　"},
};

// Stamps come from a file and may sit anywhere in the 32-bit range; compare in 64 bits so
// that adding an interval cannot overflow.
int64_t now64() {
    return engine::Clock::now();
}

// A catalog that cannot be found gives an empty array instead of stopping the game: there are then
// no areas, and every name and detail reads as empty text.
ValueArray readCatalog(const char* name) {
    std::string path = engine::FileUtils::fullPathForFilename(name);
    if (path.empty()) {
        engine::logWarning("catalog %s not found", name);
        return {};
    }
    return engine::Plist::readArray(path);
}

// An index outside the catalog and a record without the key both give empty text, so callers need
// no check of their own.
std::string recordText(const ValueArray& catalog, int index, const char* key) {
    if (index < 0 || static_cast<size_t>(index) >= catalog.size()) {
        return {};
    }
    const Value* text = catalog[static_cast<size_t>(index)].find(key);
    return text ? text->asString() : std::string();
}

// The catalogs write a line break as two characters, a backslash and an n, which become one real
// newline here.
std::string withLineBreaks(std::string text) {
    Utils::strReplace(text, "\\n", "\n");
    return text;
}

// Counters are read from the file too, and a damaged one may hold the limits of int: counting
// on from there stays at the limit rather than overflowing.
int plusOne(int value) {
    return value < std::numeric_limits<int>::max() ? value + 1 : value;
}

// The separator goes in front of a key only when text already holds something: _exp and _lv become
// "_exp, _lv", and an empty list gives empty text.
std::string joined(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) {
        text += (text.empty() ? "" : ", ") + key;
    }
    return text;
}

// The opening has its own entry number, but its record is the one at index 9; other entries are
// record indexes already. Bad entries pass through and recordText answers them with empty text.
int collectionRecord(int entry) {
    return entry == DataManager::kOpeningEntry ? 9 : entry;
}

// Copies element i of the file's array over element i of the list, never growing it.
template <class List, class Read>
void copyOver(List& list, const Value* fileArray, Read read) {
    if (!fileArray) {
        return;
    }
    const ValueArray& items = fileArray->asArray();
    // The shorter side decides. With ten areas in the catalog and eight in the file, the last two
    // keep their new-game values; with twelve in the file, the last two are dropped.
    size_t n = std::min(items.size(), list.size());
    for (size_t i = 0; i < n; ++i) {
        list[i] = read(items[i]);
    }
}

}  // namespace

DataManager& DataManager::getInstance() {
    return engine::Runtime::current().owned<DataManager>([] { return new DataManager(); });
}

// Reads the catalogs only; the saved game comes in with load(), which also sizes the area list
// from the area catalog.
DataManager::DataManager()
    : areaCatalog_(readCatalog("area.plist")),
      collectionCatalog_(readCatalog("collection.plist")) {}

// ---------------------------------------------------------------------------------------
// Saved file

std::string DataManager::savePath() {
    return engine::FileUtils::writablePath() + kSaveFileName;
}

// Only lists are reset. Counters, flags and stamps keep what is in memory, so loading again in the
// same object leaves them unchanged for keys the file lacks.
void DataManager::resetLists() {
    mobNums_.clear();
    killNums_.fill(0);
    viewEnding_.fill(false);
    areaOpenState_.assign(areaCatalog_.size(), 0);
    if (!areaOpenState_.empty()) {
        // Area states: 0 is closed, 1 and 2 are open, 3 and 4 are cleared. 1 and 3 are the fresh
        // forms, which setSelectOpenArea turns into 2 and 4.
        areaOpenState_[0] = 2;
    }
}

void DataManager::load() {
    // A save may still be on its way to the disk; the file must show it before it is read.
    engine::AsyncFileWriter::shared().waitIdle();
    std::string path = savePath();
    engine::Plist::LoadResult file = engine::Plist::load(path);
    bool usable = file.status == engine::Plist::Status::Ok && file.root.type() == Value::Type::Map;
    // A missing file is an ordinary first launch. One that exists but cannot be read, or whose
    // root is not a map, is set aside so that the next save does not write over it.
    if (file.status != engine::Plist::Status::Missing && !usable) {
        engine::FileUtils::setAside(path, "saved game", "starting a new game");
    }
    // Must come before the early return, so that a new game has its first area open, and before
    // readFile, whose copying never changes a list's size.
    resetLists();
    // An empty map counts as a new game. Passed on to readFile, it would be taken as proof that
    // the tutorial had ended.
    if (!usable || file.root.asMap().empty()) {
        return;
    }
    readFile(file.root.asMap());
}

bool DataManager::reload() {
    engine::AsyncFileWriter::shared().waitIdle();
    std::string path = savePath();
    engine::Plist::LoadResult file = engine::Plist::load(path);
    const bool usable =
        file.status == engine::Plist::Status::Ok && file.root.type() == Value::Type::Map;
    if (!usable || file.root.asMap().empty()) {
        // The file was written from this very memory on leaving; whatever became of it since,
        // memory is the game. Reading nothing would keep the level, area and coupons beside
        // the lists of a new game, and that mixture would be the next save.
        const char* why = file.status == engine::Plist::Status::Missing ? "it is gone"
                          : usable                                      ? "it is empty"
                                                                        : "it is damaged";
        engine::logWarning(
            "saved game %s could not be read on return (%s); keeping the game in memory and "
            "saving it again",
            path.c_str(), why);
        save();
        return false;
    }
    resetLists();
    readFile(file.root.asMap());
    return true;
}

void DataManager::readFile(const ValueMap& file) {
    std::vector<std::string> repaired;
    // One key can be reported for several elements and again by keepInRange; it is listed once in
    // the warning.
    auto note = [&repaired](const std::string& key) {
        if (std::find(repaired.begin(), repaired.end(), key) == repaired.end()) {
            repaired.emplace_back(key);
        }
    };
    auto find = [&file](const char* key) -> const Value* {
        auto it = file.find(key);
        return it == file.end() ? nullptr : &it->second;
    };
    // A key of another type reads through the value's conversions; an absent key keeps
    // what is in memory. A number beyond int reads as the nearest limit, never wrapped.
    auto toInt = [&note](const Value& value, const char* key) {
        int narrow = value.asInt();
        // The two readings differ only when the number did not fit: 3000000000 reads as 2147483647
        // through asInt, so the key is noted.
        if (narrow != value.asInt64()) {
            note(key);
        }
        return narrow;
    };
    auto readInt = [&find, &toInt](const char* key, int& field) {
        if (const Value* value = find(key)) {
            field = toInt(*value, key);
        }
    };
    // A time beyond 32 bits is no time the game wrote, and its nearest limit would stop the
    // clock's rules until 2038: such a key is not read.
    auto readTime = [&find, &note](const char* key, int32_t& field) {
        if (const Value* value = find(key)) {
            int64_t wide = value->asInt64();
            if (wide < std::numeric_limits<int32_t>::min() ||
                wide > std::numeric_limits<int32_t>::max()) {
                note(key);
                return;
            }
            field = static_cast<int32_t>(wide);
        }
    };
    // This list has no fixed length, so its items are appended rather than copied over. It relies
    // on resetLists having emptied it; otherwise a second load would double the temptations.
    if (const Value* mobs = find("_mobNums")) {
        for (const Value& kind : mobs->asArray()) {
            int64_t wide = kind.asInt64();
            // Tested before narrowing, so a huge number cannot turn into a valid kind. A bad item
            // is left out and the rest keep their order.
            if (wide < 0 || wide > 3) {
                note("_mobNums");
                continue;
            }
            mobNums_.push_back(static_cast<int>(wide));
        }
    }
    copyOver(areaOpenState_, find("_areaOpenState"),
             [&toInt](const Value& v) { return toInt(v, "_areaOpenState"); });
    copyOver(killNums_, find("_killNums"),
             [&toInt](const Value& v) { return toInt(v, "_killNums"); });
    copyOver(viewEnding_, find("_viewEnding"), [](const Value& v) { return v.asBool(); });
    readTime("_goodAdTime", goodAdTime_);
    readTime("_lastSpawnTime", lastSpawnTime_);
    readTime("_lastRareSpawnTime", lastRareSpawnTime_);
    readInt("_startNum", startNum_);
    readInt("_popupVersion", popupVersion_);
    readInt("_reviewVersion", reviewVersion_);
    readInt("_tutorialState", tutorialState_);
    readInt("_couponNum", couponNum_);
    readInt("_reviewNo", reviewNo_);
    readInt("_exp", exp_);
    readInt("_lv", lv_);
    readInt("_charactorNum", charactorNum_);
    readInt("_currentArea", currentArea_);
    readInt("_round", round_);
    readInt("_areaSelectSnsNo", areaSelectSnsNo_);
    if (const Value* opening = find("_openingFlg")) {
        openingFlg_ = opening->asBool();
    }
    // Nothing is saved before the tutorial has ended, so a file means it has: a lower step
    // would wait for a tutorial window that is never shown again.
    if (!getTutorialEndFlg()) {
        tutorialState_ = kTutorialEnded;
        note("_tutorialState");
    }
    for (const std::string& key : keepInRange()) {
        note(key);
    }
    if (!repaired.empty()) {
        engine::logWarning("saved game %s: values out of range brought back into it: %s",
                           savePath().c_str(), joined(repaired).c_str());
    }
}

std::vector<std::string> DataManager::keepInRange() {
    std::vector<std::string> changed;
    auto clampTo = [&changed](const char* key, int& field, int low, int high) {
        int held = std::clamp(field, low, high);
        if (held != field) {
            field = held;
            changed.push_back(key);
        }
    };

    size_t kinds = mobNums_.size();
    std::erase_if(mobNums_, [](int kind) { return kind < 0 || kind > 3; });
    // The main scene has ten places; the oldest would have been the first to leave.
    if (mobNums_.size() > static_cast<size_t>(kMobCapacity)) {
        mobNums_.erase(mobNums_.begin(), mobNums_.end() - kMobCapacity);
    }
    if (mobNums_.size() != kinds) {
        changed.push_back("_mobNums");
    }

    bool killsChanged = false;
    for (int& kills : killNums_) {
        if (kills < 0) {
            kills = 0;
            killsChanged = true;
        }
    }
    if (killsChanged) {
        changed.push_back("_killNums");
    }

    bool areasChanged = false;
    for (int& state : areaOpenState_) {
        if (state < 0 || state > 4) {
            state = 0;
            areasChanged = true;
        }
    }
    // Unless the lap is over, the area selection must offer something to play, or the game
    // cannot go on.
    bool offered = std::any_of(areaOpenState_.begin(), areaOpenState_.end(),
                               [](int state) { return state == 1 || state == 2; });
    if (!offered && !ending()) {
        // Not every area is cleared and none is open, so one is closed.
        auto closed = std::find(areaOpenState_.begin(), areaOpenState_.end(), 0);
        if (closed != areaOpenState_.end()) {
            *closed = 1;
            areasChanged = true;
        }
    }
    if (areasChanged) {
        changed.push_back("_areaOpenState");
    }

    const int lastArea = std::max(getMaxAreaNum() - 1, 0);
    constexpr int kMax = std::numeric_limits<int>::max();
    clampTo("_startNum", startNum_, 0, kMax);
    clampTo("_couponNum", couponNum_, 0, kCouponMax);
    clampTo("_exp", exp_, 0, kMax);
    clampTo("_lv", lv_, 0, static_cast<int>(kExpTable.size()) - 1);
    clampTo("_round", round_, 0, kMax);
    clampTo("_currentArea", currentArea_, 0, lastArea);
    // Every area cleared with the current one already shown on the area selection: the title
    // would open the selection, which has nothing left to offer. The lap is over and its ending
    // not yet played (that resets the areas), so the current area goes back to cleared and not
    // yet shown, and the title plays the ending the lap earned.
    if (!areaOpenState_.empty() && ending() &&
        areaOpenState_[static_cast<size_t>(currentArea_)] == 4) {
        areaOpenState_[static_cast<size_t>(currentArea_)] = 3;
        if (!areasChanged) {
            changed.push_back("_areaOpenState");
        }
    }
    if (areaSelectSnsNo_ != -1 && (areaSelectSnsNo_ < 0 || areaSelectSnsNo_ >= getMaxAreaNum())) {
        areaSelectSnsNo_ = -1;
        changed.push_back("_areaSelectSnsNo");
    }
    return changed;
}

// The keys must match those readFile looks up: a key spelled differently would be skipped without
// a warning, as absent keys are. feverStartTime_, amoadInterTime_, forgroundFlg_, videoAdFlg_ and
// showEndingNo_ are left out and so last only for the session.
ValueMap DataManager::toDictionary() const {
    auto ints = [](const auto& list) {
        ValueArray out;
        out.reserve(list.size());
        for (int item : list) {
            out.emplace_back(item);
        }
        return Value(std::move(out));
    };
    // Endings get a loop of their own so that they are stored as booleans; the helper above would
    // turn them into numbers.
    ValueArray endings;
    for (bool viewed : viewEnding_) {
        endings.emplace_back(viewed);
    }
    return ValueMap{
        {"_goodAdTime", Value(goodAdTime_)},
        {"_mobNums", ints(mobNums_)},
        {"_lastSpawnTime", Value(lastSpawnTime_)},
        {"_lastRareSpawnTime", Value(lastRareSpawnTime_)},
        {"_startNum", Value(startNum_)},
        {"_popupVersion", Value(popupVersion_)},
        {"_reviewVersion", Value(reviewVersion_)},
        {"_tutorialState", Value(tutorialState_)},
        {"_couponNum", Value(couponNum_)},
        {"_reviewNo", Value(reviewNo_)},
        {"_exp", Value(exp_)},
        {"_lv", Value(lv_)},
        {"_charactorNum", Value(charactorNum_)},
        {"_areaOpenState", ints(areaOpenState_)},
        {"_killNums", ints(killNums_)},
        {"_viewEnding", Value(std::move(endings))},
        {"_currentArea", Value(currentArea_)},
        {"_round", Value(round_)},
        {"_openingFlg", Value(openingFlg_)},
        {"_areaSelectSnsNo", Value(areaSelectSnsNo_)},
    };
}

void DataManager::save() {
    // Nothing is kept until the tutorial is over: leaving during it starts it afresh.
    if (!getTutorialEndFlg()) {
        return;
    }
    // The game's own rules keep every value in range; a value that is not (a damaged state
    // played on) is brought back first, so that the file loads back as memory is now.
    std::vector<std::string> changed = keepInRange();
    if (!changed.empty()) {
        engine::logWarning("game state out of range brought back before saving: %s",
                           joined(changed).c_str());
    }
    std::string xml = engine::Plist::toXml(Value(toDictionary()));
    // A file the next launch would refuse to read would cost the whole game there; the older
    // file is the better one to keep.
    if (xml.size() > engine::Plist::kMaxFileBytes) {
        // Logged for the first refusal only. The flag stays up until a save fits again, so
        // repeated saves do not flood the log.
        if (!saveRefused_) {
            engine::logError("save refused: %zu bytes is over the %zu bytes the game reads back",
                             xml.size(), engine::Plist::kMaxFileBytes);
        }
        saveRefused_ = true;
        return;
    }
    saveRefused_ = false;
    // The text is a finished copy of the state, so changes made after this call cannot slip into
    // it. The write ends later; its failure shows through getSaveFailedFlg.
    engine::AsyncFileWriter::shared().write(savePath(), std::move(xml));
}

bool DataManager::waitForSaves() {
    return engine::AsyncFileWriter::shared().waitIdle();
}

bool DataManager::getSaveFailedFlg() const {
    // Two sources are needed: a refused save never reaches the writer, which therefore knows
    // nothing of it.
    return saveRefused_ || engine::AsyncFileWriter::shared().lastWriteFailed(savePath());
}

// Any step at or past kTutorialEnded counts as ended. Saving, spawning, reminders and the review
// question all wait for this.
bool DataManager::getTutorialEndFlg() const {
    return tutorialState_ >= kTutorialEnded;
}
int DataManager::getTutorialState() const {
    return tutorialState_;
}
void DataManager::incTutorialState() {
    tutorialState_ = plusOne(tutorialState_);
}

int DataManager::getStartNum() const {
    return startNum_;
}
void DataManager::incStartNum() {
    startNum_ = plusOne(startNum_);
}

bool DataManager::getOpeningFlg() const {
    return openingFlg_;
}
void DataManager::setOpeningFlg(bool seen) {
    openingFlg_ = seen;
}

bool DataManager::getForgroundFlg() const {
    return forgroundFlg_;
}
void DataManager::setForgroundFlg(bool raised) {
    forgroundFlg_ = raised;
}

// ---------------------------------------------------------------------------------------
// Temptations over real time

bool DataManager::getSpawnFlg() {
    // A full scene answers no and leaves the stamp alone, because getRemoveType measures its own
    // wait from the same stamp.
    if (!getTutorialEndFlg() || getCurrentMobNum() > kMobCapacity - 1) {
        return false;
    }
    // During fever the interval is zero, so each call may spawn as long as there is room and the
    // clock is not behind the stamp.
    int64_t interval = getFeverFlg() ? 0 : kSpawnInterval;
    int64_t now = now64();
    if (now < lastSpawnTime_ + interval) {
        return false;
    }
    // A yes uses up the interval, so ask once per intended spawn. However long the absence was, it
    // yields one yes here; getInitMobNum is what counts the missed intervals.
    lastSpawnTime_ = static_cast<int32_t>(now);
    return true;
}

// Picks at random among kinds 0 to 2 whose ending has not been viewed; with only ending 0 viewed
// that is 1 or 2. Once all three are viewed the kind is 3. The new temptation is already in the
// list on return, so the caller must not add it again.
int DataManager::getSpawnMobNum() {
    int kind = 3;
    if (!(viewEnding_[0] && viewEnding_[1] && viewEnding_[2])) {
        std::vector<int> candidates;
        for (int k = 0; k < 3; ++k) {
            if (!viewEnding_[static_cast<size_t>(k)]) {
                candidates.push_back(k);
            }
        }
        kind = engine::Random::uniformChoice(std::move(candidates));
    }
    setMobNum(kind);
    return kind;
}

// Appending keeps the list in order of age. getRemoveType, subMobNum and the trimming in
// keepInRange all take the front as the oldest. Capacity is not checked here.
void DataManager::setMobNum(int kind) {
    mobNums_.push_back(kind);
}

std::vector<int> DataManager::getMobNums() const {
    return mobNums_;
}

int DataManager::getCurrentMobNum() const {
    return static_cast<int>(mobNums_.size());
}

int DataManager::getInitMobNum() const {
    // Whole intervals since the last spawn, at most kMobCapacity: three and a half intervals give
    // 3. Ask before getSpawnFlg moves the stamp, or the absence is lost. A clock behind the stamp
    // gives 0.
    int64_t away = now64() - lastSpawnTime_;
    if (away < 0) {
        return 0;
    }
    return static_cast<int>(std::min<int64_t>(away / kSpawnInterval, kMobCapacity));
}

// Names the kind that should leave, the oldest one, or -1 for none. It applies only when the scene
// is full and more than one interval has passed since the last spawn. Nothing is removed here, so
// the answer repeats until the list or the stamp changes.
int DataManager::getRemoveType() const {
    if (getTutorialEndFlg() && getCurrentMobNum() > kMobCapacity - 1 &&
        now64() > lastSpawnTime_ + int64_t{kSpawnInterval}) {
        return mobNums_.front();
    }
    return -1;
}

// Removes the oldest of the kind and counts it: kind 1 taken from 1, 0, 1 leaves 0, 1 and adds one
// to its kill count. If the kind is not present, neither the list nor the count changes, so a
// repeated call cannot inflate the counts that choose the ending.
void DataManager::subMobNum(int kind) {
    auto oldest = std::find(mobNums_.begin(), mobNums_.end(), kind);
    if (oldest == mobNums_.end()) {
        return;
    }
    if (kind >= 0 && kind < static_cast<int>(killNums_.size())) {
        int& kills = killNums_[static_cast<size_t>(kind)];
        kills = plusOne(kills);
    }
    mobNums_.erase(oldest);
}

int DataManager::getKillNum(int kind) const {
    if (kind < 0 || kind >= static_cast<int>(killNums_.size())) {
        return 0;
    }
    return killNums_[static_cast<size_t>(kind)];
}

// Like getSpawnFlg, a yes restarts the wait. Fever and the number of temptations present play no
// part.
bool DataManager::getRareSpawnFlg() {
    if (!getTutorialEndFlg()) {
        return false;
    }
    int64_t now = now64();
    if (now > lastRareSpawnTime_ + int64_t{kRareSpawnInterval}) {
        lastRareSpawnTime_ = static_cast<int32_t>(now);
        return true;
    }
    return false;
}

// Starting again during fever restarts its length and replaces the earlier callback. The callback
// is only stored here.
void DataManager::startFeverTime(Callback callback) {
    feverStartTime_ = engine::Clock::now();
    feverCallback_ = std::move(callback);
}

bool DataManager::getFeverFlg() const {
    // The last second is included: fever still holds when the clock reads exactly start plus
    // kFeverLength.
    return now64() <= feverStartTime_ + int64_t{kFeverLength};
}

// ---------------------------------------------------------------------------------------
// Experience, levels, areas, laps

int DataManager::expNeeded() const {
    // A damaged file may name a level outside the table; read the nearest entry.
    int level = std::clamp(lv_, 0, static_cast<int>(kExpTable.size()) - 1);
    return kExpTable[static_cast<size_t>(level)];
}

// Never raises the level by itself; that happens when the next area is selected.
void DataManager::incExp() {
    exp_ = plusOne(exp_);
}

// Gives the percentage still to do, not the part done: 50 of 200 needed is 25 done, so 75.
// Anything above 99 done, including more experience than needed, gives 0.
int DataManager::getExpPer() const {
    // Single precision on purpose: the bar has always been computed this way, and at a few
    // values (level 3, experience 53) it reads one point differently from double.
    float p = std::trunc(static_cast<float>(exp_) / static_cast<float>(expNeeded()) * 100.0f);
    if (p > 99.0f) {
        return 0;
    }
    // A damaged file may hold a negative experience: nothing of the level is done, and a
    // large one would not even convert back to int.
    if (p < 0.0f) {
        return 100;
    }
    return 100 - static_cast<int>(p);
}

std::string DataManager::getFormatExpNum() const {
    // Written as missing over needed: with 50 of 200 the text is "150/200". Surplus experience
    // shows as 0 missing.
    int need = expNeeded();
    // In 64 bits: a damaged file's negative experience leaves more than an int missing.
    long long remaining = exp_ > need ? 0 : static_cast<long long>(need) - exp_;
    return engine::format("%lld/%d", remaining, need);
}

// Turns the part done into a day from 1 to 30. With 25 percent done, 25 * 30 * 0.01 is 7.5, so day
// 7; nothing done gives day 1 and everything done day 30.
int DataManager::getPerDate() const {
    float days = static_cast<float>(100 - getExpPer()) * 30.0f;
    int d = static_cast<int>(std::trunc(static_cast<double>(days) * 0.01));
    if (d <= 0) {
        return 1;
    }
    return d > 29 ? 30 : d;
}

// Surplus experience is not carried into the new level.
void DataManager::lvUp() {
    lv_ = plusOne(lv_);
    exp_ = 0;
}

int DataManager::getLv() const {
    return lv_;
}

int DataManager::getCharactorNum() const {
    return charactorNum_;
}

int DataManager::getMaxAreaNum() const {
    return static_cast<int>(areaCatalog_.size());
}

int DataManager::getAreaOpenState(int index) const {
    if (index < 0 || index >= static_cast<int>(areaOpenState_.size())) {
        return 0;
    }
    return areaOpenState_[static_cast<size_t>(index)];
}

// Only the index is checked here; a state outside 0 to 4 would stay until keepInRange closes the
// area.
void DataManager::setAreaOpenState(int index, int state) {
    if (index < 0 || index >= static_cast<int>(areaOpenState_.size())) {
        engine::logWarning("area %d is not in the catalog; state %d ignored", index, state);
        return;
    }
    areaOpenState_[static_cast<size_t>(index)] = state;
}

int DataManager::getCurrentArea() const {
    return currentArea_;
}

void DataManager::setCurrentArea(int index) {
    currentArea_ = index;
}

// Selecting settles the fresh states: 3, 1, 1, 0 becomes 4, 2, 2, 0. Every area but the first adds
// a level, so a lap that starts in area 0 stays at level 0 there.
void DataManager::setSelectOpenArea(int area) {
    for (int& state : areaOpenState_) {
        if (state == 1) {
            state = 2;
        } else if (state == 3) {
            state = 4;
        }
    }
    currentArea_ = area;
    if (area != 0) {
        lvUp();
    }
}

// The counts fit a catalog of ten areas. The first clear opens two areas, and each later one opens
// another, so two are on offer each time. With eight cleared, one area is open and only the
// highest is closed, so nothing opens; the ninth clear opens that last one.
void DataManager::setNextOpenArea() {
    std::vector<int> closed, open, cleared;
    for (int i = 0; i < getMaxAreaNum(); ++i) {
        // Indexed without a check: load and resetData keep one state per catalog record.
        int state = areaOpenState_[static_cast<size_t>(i)];
        if (state == 0) {
            closed.push_back(i);
        } else if (state == 1 || state == 2) {
            open.push_back(i);
        } else if (state == 3 || state == 4) {
            cleared.push_back(i);
        }
    }
    // The highest closed area is kept for last: it opens alone once the others are cleared.
    if (closed.size() == 9 && open.empty() && cleared.size() == 1) {
        // The indexes were collected in ascending order, so the back is the highest. It has to go
        // before the shuffle mixes them.
        closed.pop_back();
        engine::Random::shuffle(closed);
        setAreaOpenState(closed[0], 1);
        setAreaOpenState(closed[1], 1);
    } else if (closed.size() <= 1) {
        if (closed.size() == 1 && open.empty() && cleared.size() >= 9) {
            engine::logDebug("last open  %d", closed[0]);
            setAreaOpenState(closed[0], 1);
        }
    } else if (!open.empty() && cleared.size() >= 2) {
        // At least two areas are closed in this branch, so one is left to open after the highest
        // is taken out.
        closed.pop_back();
        engine::Random::shuffle(closed);
        setAreaOpenState(closed[0], 1);
    }
}

void DataManager::clearCurrentArea() {
    // The area must be marked cleared before setNextOpenArea counts, or the wrong rule would
    // apply. Saving comes last so that the file holds the newly opened areas too.
    setAreaOpenState(currentArea_, 3);
    areaSelectSnsNo_ = currentArea_;
    setNextOpenArea();
    save();
}

// The opening is a candidate from the start, so the choice is never made from an empty list. The
// result is a collection entry and may be kOpeningEntry, which is no area index.
int DataManager::getRandomClearAreaNum() const {
    std::vector<int> candidates = {kOpeningEntry};
    for (int i = 0; i < getMaxAreaNum(); ++i) {
        int state = areaOpenState_[static_cast<size_t>(i)];
        if (state == 3 || state == 4) {
            candidates.push_back(i);
        }
    }
    return engine::Random::uniformChoice(std::move(candidates));
}

// An empty list counts as finished, which is why keepInRange does not look for an area to open
// when there is no catalog.
bool DataManager::ending() const {
    return std::all_of(areaOpenState_.begin(), areaOpenState_.end(),
                       [](int state) { return state == 3 || state == 4; });
}

int DataManager::getRound() const {
    return round_;
}

void DataManager::resetData(int endingNo) {
    // A replay from the gallery or the title changes no progress.
    if (getShowEndingFlg()) {
        return;
    }
    // Kill counts, viewed endings and coupons carry over into the next lap. The round goes up
    // before it is reported, so finishing with round_ at 0 sends round_1_end. Nothing is saved
    // here.
    round_ = plusOne(round_);
    setViewEnding(endingNo);
    exp_ = 0;
    lv_ = 0;
    currentArea_ = 0;
    mobNums_.clear();
    areaOpenState_.assign(areaCatalog_.size(), 0);
    if (!areaOpenState_.empty()) {
        areaOpenState_[0] = 1;
    }
    NativeCodeLauncher::sendView(engine::format("round_%d_end", round_));
}

// A replay number wins over everything. Otherwise the ending is that of the kind killed most among
// those not yet viewed, and a tie goes to the lower number: kills 5, 8, 8 give 1, or 2 once ending
// 1 has been viewed.
int DataManager::getEndingNo() const {
    if (showEndingNo_ >= 0) {
        return showEndingNo_;
    }
    if (viewEnding_[0] && viewEnding_[1] && viewEnding_[2]) {
        engine::logDebug("ending no = 3");
        return 3;
    }
    // Kills of a viewed ending must not set the mark to beat, so the search starts from 0 when
    // ending 0 is done.
    int most = viewEnding_[0] ? 0 : killNums_[0];
    for (size_t i = 1; i < 3; ++i) {
        if (!viewEnding_[i] && killNums_[i] > most) {
            most = killNums_[i];
        }
    }
    int chosen = -1;
    for (size_t i = 0; i < 3 && chosen < 0; ++i) {
        if (!viewEnding_[i] && killNums_[i] == most) {
            chosen = static_cast<int>(i);
        }
    }
    // Only negative kill counts from a damaged file leave no match; take the first unreached.
    for (size_t i = 0; i < 3 && chosen < 0; ++i) {
        if (!viewEnding_[i]) {
            chosen = static_cast<int>(i);
        }
    }
    engine::logDebug("ending no = %d", chosen);
    return chosen;
}

// Zero or more switches replay on, a negative number off. While it is on, resetData does nothing,
// so it must be off when a real lap ends.
void DataManager::setShowEndingNo(int endingNo) {
    showEndingNo_ = endingNo;
}

bool DataManager::getShowEndingFlg() const {
    return showEndingNo_ >= 0;
}

bool DataManager::getViewEnding(int endingNo) const {
    if (endingNo < 0 || endingNo >= static_cast<int>(viewEnding_.size())) {
        return false;
    }
    return viewEnding_[static_cast<size_t>(endingNo)];
}

void DataManager::setViewEnding(int endingNo) {
    // Ending 4 is only ever replayed; it has no place in the saved list.
    if (endingNo < 0 || endingNo >= static_cast<int>(viewEnding_.size())) {
        return;
    }
    viewEnding_[static_cast<size_t>(endingNo)] = true;
}

// ---------------------------------------------------------------------------------------
// Catalogs

std::string DataManager::getAreaName(int index) const {
    return recordText(areaCatalog_, index, "name");
}

std::string DataManager::getAreaDetail(int index) const {
    return withLineBreaks(recordText(areaCatalog_, index, "detail"));
}

std::string DataManager::getCollectionName(int entry) const {
    return recordText(collectionCatalog_, collectionRecord(entry), "name");
}

std::string DataManager::getCollectionDetail(int entry) const {
    return withLineBreaks(recordText(collectionCatalog_, collectionRecord(entry), "detail"));
}

// ---------------------------------------------------------------------------------------
// Reminders, items, promotion timers

void DataManager::setNotification() {
    // Without a stored setting the reminders are on; only a stored 0 turns them off.
    if (!getTutorialEndFlg() || engine::KeyValueStore::shared().getInteger("key_push", 1) == 0) {
        return;
    }
    // Every departure counts the reminders afresh from the moment of leaving.
    resetNotification();
    for (const Reminder& reminder : kReminders) {
        NativeCodeLauncher::setLocalNotification(reminder.text, reminder.delay, reminder.id);
    }
}

void DataManager::resetNotification() {
    for (const Reminder& reminder : kReminders) {
        NativeCodeLauncher::cancelLocalNotification(reminder.id);
    }
}

int DataManager::getCouponNum() const {
    return couponNum_;
}

// The sum is made in 64 bits, so a large n cannot overflow. Coupons beyond kCouponMax are lost.
void DataManager::addCouponNum(int n) {
    couponNum_ = static_cast<int>(
        std::clamp<int64_t>(int64_t{couponNum_} + n, std::numeric_limits<int>::min(), kCouponMax));
}

void DataManager::subCouponNum() {
    if (couponNum_ > std::numeric_limits<int>::min()) {
        --couponNum_;
    }
}

// The answer stays yes until setReviewFlg stores 1; any other number means the same as never
// having answered.
bool DataManager::getReviewFlg() const {
    if (!getTutorialEndFlg()) {
        return false;
    }
    engine::logDebug("review no %d == %d", reviewNo_, 1);
    return reviewNo_ != 1;
}

void DataManager::setReviewFlg() {
    reviewNo_ = 1;
}

int DataManager::getReviewVersion() const {
    return reviewVersion_;
}
void DataManager::setReviewVersion(int version) {
    reviewVersion_ = version;
}
int DataManager::getPopupVersion() const {
    return popupVersion_;
}
void DataManager::setPopupVersion(int version) {
    popupVersion_ = version;
}

void DataManager::setGoodAdTime() {
    goodAdTime_ = engine::Clock::now();
}

// Asking changes nothing here; the gap restarts only through setGoodAdTime.
bool DataManager::checkViewGoodAd() const {
    return now64() > goodAdTime_ + int64_t{kGoodAdGap};
}

// Moves the stamps back by ahead seconds and holds them between 0 and realNow, since a stamp later
// than the clock would block its rule until the clock caught up. With ahead 300 and realNow 600, a
// stamp of 1000 becomes 700 and is then held at 600. A negative ahead shifts nothing, but the
// upper limit still applies.
void DataManager::moveTimesBack(int32_t ahead, int32_t realNow) {
    const int64_t back = std::max(ahead, 0);
    // Every stamp the time rules use is listed, saved or not; a new one has to be added here.
    for (int32_t* stamp :
         {&lastSpawnTime_, &lastRareSpawnTime_, &goodAdTime_, &feverStartTime_, &amoadInterTime_}) {
        // Zero or less is no real time, so such a stamp stays as it is.
        if (*stamp > 0) {
            *stamp = static_cast<int32_t>(
                std::clamp<int64_t>(int64_t{*stamp} - back, 0, std::max(realNow, 0)));
        }
    }
}

void DataManager::setVideoAdFlg(bool available) {
    engine::logDebug("video === %d", available ? 1 : 0);
    videoAdFlg_ = available;
}

bool DataManager::getVideoAdFlg() const {
    return videoAdFlg_;
}

void DataManager::setAreaSelectSnsNo(int area) {
    areaSelectSnsNo_ = area;
}

int DataManager::getAreaSelectSnsNo() const {
    return areaSelectSnsNo_;
}

// A yes restarts the gap at once, so ask only when the advert is about to be shown. The stamp is
// not saved.
bool DataManager::checkAmoadInter() {
    int32_t now = engine::Clock::now();
    engine::logDebug("aaa now %d %d", now, amoadInterTime_);
    if (int64_t{now} > amoadInterTime_ + int64_t{kInterstitialGap}) {
        amoadInterTime_ = now;
        return true;
    }
    return false;
}

// The local date as one number, year * 10000 + month * 100 + day, so later days compare greater.
// The eight digits and their terminator fit the buffer.
int DataManager::today() const {
    std::tm local = engine::Clock::localTime(engine::Clock::now());
    char digits[16];
    size_t n = std::strftime(digits, sizeof digits, "%Y%m%d", &local);
    return std::atoi(std::string(digits, n).c_str());
}

// Local time, from 0 to 23.
int DataManager::hour() const {
    return engine::Clock::localTime(engine::Clock::now()).tm_hour;
}
