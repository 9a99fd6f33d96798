/*
 * Plays the game with no person at the controls, by sending touches and the back key to the shared
 * scene runner and stepping a GameSession. For each frame, step() notices a change of screen, lets
 * the handler for that scene choose an action from the pictures and tags it finds in the node
 * tree, steps the session and then compares the temptations on screen with those seen before.
 * enterScreen() draws the plan for a visit, and the act functions carry it out over many frames
 * through shared fields such as stage_, tried_, window_ and closing_. Calls to progress() hold off
 * the check that ends a stuck run. The run ends as done after the wanted laps, clears or taps or
 * on a quit signal, or as stuck with a text describing the screen.
 */
#include "host/driver/PlayBot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/base/Random.h"
#include "engine/base/StringFormat.h"
#include "engine/image/SpriteFrameCache.h"
#include "engine/image/TextureCache.h"
#include "engine/input/KeyListener.h"
#include "engine/scene/CharMapLabel.h"
#include "engine/scene/Label.h"
#include "engine/scene/SceneRunner.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"
#include "host/driver/GameSession.h"
#include "host/driver/QuitSignals.h"
#include "host/driver/StateDump.h"
#include "play/Mob.h"
#include "play/RareMob.h"
#include "play/kit/Modal.h"
#include "play/kit/Tags.h"

using namespace engine;

namespace {

// A temptation is tapped once it has been on screen this many frames: a new one that fades
// away at once is being renewed by the game, not waiting for a tap.
constexpr int kMatureAge = 1;
// Fingers are quick, but not that quick.
constexpr int kTapsPerFrame = 3;
// The bot waits (moves the clock on) while fewer than this many temptations are there to tap.
constexpr int kWaitBelow = 3;
// Steering leaves at most this many temptations of other kinds on screen: with a tenth
// saved, the game would stop spawning.
constexpr int kLeftAlone = 8;
// The longest single wait when nothing comes (the clock may trail the saved stamps).
constexpr int32_t kLongestWait = 8 * 3600;
// Frames of the main scene after the tutorial, a minute of game time, in which no temptation
// comes and no tap on one lands before the game counts as stuck. Windows, the rare visitor
// and fevers do not count: a player would be left with an empty screen.
constexpr long kBarrenFrames = 3600;
// Frames between taps while reading a story.
constexpr long kReadingFrames = 15;
// Frames a window is given to open before its buttons are pressed.
constexpr long kWindowOpening = 18;
// In frames of 1/60 s this is 0.55 s, a little more than the half second the sheet slides for, so
// its buttons are at rest when their centres are tapped.
constexpr long kSheetSliding = 33;
// About 0.53 s, just past the half second after which the menu appears. Before that a missing menu
// says nothing about whether the tutorial is running.
constexpr long kMenuDelay = 32;

// The atlas frames that pictureOf() can tell apart. Any other atlas frame comes out as plain
// "frame", so a button that is to be found by its frame name has to be listed here first.
const char* const kFrameNames[] = {"window_x.png", "button_0.png", "button_1.png",
                                   "window_special_bana.png"};

// Takes the node's own box from (0, 0) to its content size through the world transform, so the
// scale and position of its parents count. The result is in the coordinates that tap() expects.
Rect worldRect(const Node& node) {
    const Size size = node.contentSize();
    return node.worldTransform().applyToRect({0, 0, size.width, size.height});
}

Vec2 centreOf(const Rect& r) {
    return {r.midX(), r.midY()};
}

// The picture a node shows: the asset name of its texture, the name of its atlas frame, or ""
// for an untextured rectangle.
std::string pictureOf(const Node* node) {
    // A null node fails this cast as well, so a menu item without a normal image gets the empty
    // name.
    const auto* sprite = dynamic_cast<const Sprite*>(node);
    if (!sprite) {
        return "";
    }
    if (const auto& frame = sprite->frame()) {
        for (const char* name : kFrameNames) {
            // Frames are compared by identity, not by name: the one the sprite holds must be the
            // one the cache returns for the name.
            if (SpriteFrameCache::shared().find(name) == frame) {
                return name;
            }
        }
        return "frame";
    }
    if (const auto& texture = sprite->texture()) {
        // A button whose frame is missing is pressed as the frame it stands in for.
        const std::string& name = texture->name();
        return name.rfind(kStandInPrefix, 0) == 0 ? name.substr(std::strlen(kStandInPrefix)) : name;
    }
    return "";
}

// A snapshot of one pressable item, taken when the tree was walked. Centre and box go stale once
// the node moves, so the handlers collect the buttons again on each call instead of keeping them.
struct Button {
    MenuItem* item = nullptr;
    Vec2 centre;
    std::string picture;
    Rect box;
};

// Every button a finger could press under `node`: enabled items of enabled menus, shown.
void collectButtons(Node& node, std::vector<Button>& out) {
    // A disabled menu cuts off its whole subtree, as does a hidden child further down. The
    // visibility of the starting node itself is not tested.
    const auto* menu = dynamic_cast<const Menu*>(&node);
    if (menu && !menu->enabled()) {
        return;
    }
    for (const auto& child : node.children()) {
        if (!child->visible()) {
            continue;
        }
        if (auto* item = dynamic_cast<MenuItem*>(child.get())) {
            if (menu && item->enabled()) {
                const Rect box = worldRect(*item);
                out.push_back({item, centreOf(box), pictureOf(item->normalImage()), box});
            }
            // An item is a leaf for this walk. One that is disabled or has no Menu as its direct
            // parent is dropped, and nothing below an item is searched.
            continue;
        }
        collectButtons(*child, out);
    }
}

std::vector<Button> buttonsOf(Node& node) {
    std::vector<Button> out;
    collectButtons(node, out);
    return out;
}

// Returns the first match in tree order, as a pointer into the given vector. The vector must
// therefore outlive the result and stay unchanged while it is used.
const Button* findButton(const std::vector<Button>& buttons, const std::string& picture) {
    for (const Button& b : buttons) {
        if (b.picture == picture) {
            return &b;
        }
    }
    return nullptr;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// "remaining/needed" of the experience count; nullopt while it is not shown.
std::optional<std::pair<int, int>> experienceOf(Node& game) {
    // Both numbers must parse: "12/40" gives 12 remaining of 40 needed, while "12" or a missing
    // count gives nullopt.
    const auto* count = game.childByTag<CharMapLabel>(tags::kExpCount);
    int remaining = 0;
    int needed = 0;
    if (!count || std::sscanf(count->text().c_str(), "%d/%d", &remaining, &needed) != 2) {
        return std::nullopt;
    }
    return std::make_pair(remaining, needed);
}

// A missing or unreadable count is taken as no coupons, which keeps actGame() from opening the
// item window.
int couponsOf(Node& game) {
    const auto* count = game.childByTag<Label>(tags::kCouponCount);
    int n = 0;
    if (!count || std::sscanf(count->text().c_str(), "%d", &n) != 1) {
        return 0;
    }
    return n;
}

// During a fever the background is the waving one.
bool feverOn(Node& game) {
    const Node* bg = game.childByTag(tags::kBackground);
    return bg && bg->kind() == NodeKind::Grid;
}

std::string kindsText(const std::array<int, 4>& counts) {
    return format("[%d %d %d %d]", counts[0], counts[1], counts[2], counts[3]);
}

// One line per child of the screen: tag, class, and what it shows.
std::string screenText(const Node& screen) {
    std::string out;
    for (const auto& child : screen.children()) {
        out += format("\n  tag %d z %d %s", child->tag(), child->localZ(),
                      nodeClassName(*child).c_str());
        const std::string picture = pictureOf(child.get());
        if (!picture.empty()) {
            out += " " + picture;
        }
        if (const auto* label = dynamic_cast<const Label*>(child.get())) {
            out += " \"" + label->text() + "\"";
        } else if (const auto* count = dynamic_cast<const CharMapLabel*>(child.get())) {
            out += " \"" + count->text() + "\"";
        } else if (const auto* mob = dynamic_cast<const Mob*>(child.get())) {
            out += format(" kind %d%s", mob->getType(), mob->touchable() ? "" : " untouchable");
        }
        if (!child->visible()) {
            out += " hidden";
        } else if (child->opacity() < 255) {
            out += format(" opacity %d", child->opacity());
        }
    }
    return out.empty() ? " nothing" : out;
}

}  // namespace

// The seed in use is written back to options_ so that begin() can print it, also when it was drawn
// here. Because value_or() evaluates its argument first, next32() is called even when a seed was
// given. The generator has to be seeded before pick() chooses where in kChainPlans the run starts.
PlayBot::PlayBot(GameSession& session, BotOptions options, Output output)
    : session_(session), options_(std::move(options)), output_(std::move(output)) {
    const uint32_t seed = options_.seed.value_or(Random::next32());
    options_.seed = seed;
    rng_.seed(seed);
    chainOffset_ = pick(0, static_cast<int>(kChainPlans.size()) - 1);
}

PlayBot::~PlayBot() = default;

std::optional<std::string> PlayBot::run() {
    begin();
    while (step()) {
    }
    return result();
}

void PlayBot::begin() {
    output_(format("bot: seed %u", *options_.seed));
    beginLapTally();
}

// One round of the bot: act on the screen as it stands, step one frame, then look at what the
// frame did. Returns false once the run is over, and calling it again after that does nothing. A
// caller with a loop of its own can use begin(), step() and result() in place of run().
bool PlayBot::step() {
    if (finish_ != Finish::Playing) {
        return false;
    }
    if (quitSignalled()) {
        stop("interrupted");
        return false;
    }
    SceneRunner& runner = SceneRunner::shared();
    if (ScreenLayer* screen = SceneDirectory::runningScreen()) {
        // The handle locks to null once the old screen is gone, so a new screen that happens to
        // get the same address is still recognised as new.
        if (screenHandle_.lock().get() != screen) {
            enterScreen(*screen);
        }
        if (finish_ != Finish::Playing) {
            return false;
        }
        if (runner.inTransition()) {
            wait("the end of the scene transition");
        } else if (cooldown_ > 0) {
            --cooldown_;
        } else {
            act(*screen);
        }
    } else {
        wait("a screen");
    }
    // The action may have ended the run, as when the last lap is counted on the title. No further
    // frame is stepped then.
    if (finish_ != Finish::Playing) {
        return false;
    }
    session_.stepFrame();
    ++lap_.frames;
    ++sceneFrames_;
    ++idleFrames_;
    ScreenLayer* after = SceneDirectory::runningScreen();
    // The frame may have changed the screen. The recorded temptations belong to the screen entered
    // last, so they are compared only while that one is still running.
    if (after && after == screenHandle_.lock().get() && scene_ == SceneId::Game) {
        observeMobs(*after);
        if (counting_ && ++barrenFrames_ > kBarrenFrames) {
            finish_ = Finish::Stuck;
            stuckMessage_ = format(
                "bot stuck on Game: for %ld frames (a minute of game time) no temptation "
                "came and no tap landed, waiting for %s",
                barrenFrames_, waitingFor_.c_str());
        }
    }
    // Skipped when the barren count has just ended the run, so the more precise message is kept.
    // The two counts differ in what resets them: opening a window clears idleFrames_ through
    // progress() but leaves barrenFrames_ running.
    if (finish_ == Finish::Playing && idleFrames_ > stuckLimit(scene_)) {
        finish_ = Finish::Stuck;
        stuckMessage_ = format("bot stuck on %s for %ld frames, waiting for %s", sceneName(scene_),
                               idleFrames_, waitingFor_.c_str());
    }
    if (finish_ == Finish::Stuck) {
        ScreenLayer* screen = SceneDirectory::runningScreen();
        stuckMessage_ += format("; wall clock %d; the screen holds:", session_.wallClock()) +
                         (screen ? screenText(*screen) : std::string(" no screen"));
    }
    return finish_ == Finish::Playing;
}

// Nullopt means that the run did not get stuck. That covers a run that finished its laps, one that
// was stopped and one still playing.
std::optional<std::string> PlayBot::result() const {
    if (finish_ == Finish::Stuck) {
        return stuckMessage_;
    }
    return std::nullopt;
}

// The number of frames a scene may go without a call to progress(). At 60 frames a second, 9000 is
// 150 s, which leaves ample room around the 43 s (2580 frames) of credits, and the default of 1200
// is 20 s. A scene the bot sits through needs a limit longer than the scene itself.
long PlayBot::stuckLimit(SceneId id) const {
    switch (id) {
        case SceneId::Ending:
            return 9000;  // scripts, then 43 s of credits
        case SceneId::Opening:
            return 6000;
        case SceneId::Game:
        case SceneId::Collection:
        case SceneId::Debut2:
            return 3600;
        case SceneId::TimeLeap:
            return 1800;
        default:
            return 1200;
    }
}

// Restarts the count of idle frames, so call it when something has really moved on or has just
// been pressed. Calling it on each frame of a wait would keep stuckLimit() from ever being
// reached.
void PlayBot::progress(const std::string& waitingFor) {
    idleFrames_ = 0;
    waitingFor_ = waitingFor;
}

// The touch begins and ends with no frame in between. Whatever the game changes in its touch
// handlers can therefore be read straight after, as tapMobs() does through noteTapsLanded().
void PlayBot::tap(Vec2 point) {
    SceneRunner& runner = SceneRunner::shared();
    runner.touchBegan(0, point);
    runner.touchEnded(0, point);
}

// False means that no enabled, visible button with this picture was found and nothing was tapped,
// so the caller can try again on a later frame.
bool PlayBot::tapButton(Node& root, const std::string& picture) {
    const std::vector<Button> buttons = buttonsOf(root);
    if (const Button* b = findButton(buttons, picture)) {
        tap(b->centre);
        return true;
    }
    return false;
}

void PlayBot::pressBack() {
    SceneRunner& runner = SceneRunner::shared();
    runner.keyPressed(KeyCode::kBack);
    runner.keyReleased(KeyCode::kBack);
}

// Ends the run early but as done, so result() reports no error. The unfinished lap still gets its
// tallies printed.
void PlayBot::stop(const std::string& why) {
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - lap_.started).count();
    output_(
        format("bot: stopped (%s) in lap %d on %s after %llu frames, %.1f s wall, taps per "
               "kind %s",
               why.c_str(), lapShown(), sceneName(scene_),
               static_cast<unsigned long long>(lap_.frames), wall, kindsText(lap_.taps).c_str()));
    output_(tallyText(lap_));
    output_(drawingText(lap_));
    finish_ = Finish::Done;
}

// Prefers the number read from the game, which can be above the bot's own count when the save was
// already some laps in. Until it is known, the laps ended in this run are counted: after two of
// them the current one is shown as 3.
int PlayBot::lapShown() const {
    return lapNumber_ > 0 ? lapNumber_ : lapsEnded_ + 1;
}

std::string PlayBot::tallyText(const LapTally& tally) const {
    return format("bot: lap %d temptations that left per kind %s, renewed by the game %s",
                  lapShown(), kindsText(tally.left).c_str(), kindsText(tally.renewed).c_str());
}

// The draw totals and the cache's counters run on from lap to lap, so their values at the start
// are kept here and drawingText() subtracts them.
void PlayBot::beginLapTally() {
    lap_ = {};
    lap_.started = std::chrono::steady_clock::now();
    lap_.drawnBefore = session_.drawTotals();
    lap_.filesReadBefore = engine::TextureCache::shared().filesRead();
    lap_.takenBackBefore = engine::TextureCache::shared().takenBack();
}

// Fill work of the lap: pixels written per drawn frame, in screens of the window, and what
// went to the driver.
std::string PlayBot::drawingText(const LapTally& tally) const {
    const DrawTotals& now = session_.drawTotals();
    const DrawTotals& before = tally.drawnBefore;
    const uint64_t frames = now.framesDrawn - before.framesDrawn;
    const int64_t pixels = now.pixelsWritten - before.pixelsWritten;
    // For a window of 576 x 768, which is 442368 pixels, 100 frames that wrote 66355200 pixels
    // come to 1.5 screens a frame. The size is that of the last frame drawn. The test guards
    // against dividing by zero in a session that draws nothing.
    const double screens =
        frames > 0 && now.screenPixels > 0
            ? static_cast<double>(pixels) /
                  (static_cast<double>(frames) * static_cast<double>(now.screenPixels))
            : 0.0;
    const engine::TextureCache& cache = engine::TextureCache::shared();
    return format(
        "bot: lap %d drawing: %llu frames drawn, %lld pixels written (%.3f screens a "
        "frame), %lld uploads of %.1f MB, at most %d draw calls a frame; pictures: %llu read "
        "from their files, %llu taken back from those kept",
        lapShown(), static_cast<unsigned long long>(frames), static_cast<long long>(pixels),
        screens, static_cast<long long>(now.uploads - before.uploads),
        static_cast<double>(now.uploadBytes - before.uploadBytes) / (1024.0 * 1024.0),
        now.maxDrawCalls,
        static_cast<unsigned long long>(cache.filesRead() - tally.filesReadBefore),
        static_cast<unsigned long long>(cache.takenBack() - tally.takenBackBefore));
}

void PlayBot::endLap(const std::set<int>& openEndings) {
    // The number read from the ending's own picture is preferred. Otherwise openEndings is
    // compared with openEndings_, which must still hold the bookmarks from before this ending. If
    // neither tells, -1 is printed.
    int ending = lap_.endingPicture;
    if (ending < 0) {
        // The bookmark that has opened since the lap began names its ending.
        for (int e : openEndings) {
            if (!openEndings_.count(e)) {
                ending = e;
            }
        }
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - lap_.started).count();
    output_(
        format("bot: lap %d ended with ending %d after %llu frames, %.1f s wall, taps per "
               "kind %s",
               lapShown(), ending, static_cast<unsigned long long>(lap_.frames), wall,
               kindsText(lap_.taps).c_str()));
    output_(tallyText(lap_));
    output_(drawingText(lap_));
    ++lapsEnded_;
    // Moves on only a number that was read from the game; zero stays zero, meaning unknown. It
    // comes after the output above, which still has to name the lap that has just ended.
    if (lapNumber_ > 0) {
        ++lapNumber_;
    }
    beginLapTally();
    // Emptying the list and clearing the flag together lets actGame() draw up a fresh set of
    // detours in the next lap.
    detours_.clear();
    detoursPlanned_ = false;
    if (lapsEnded_ >= options_.laps) {
        output_(format("bot: done after %d lap%s", lapsEnded_, lapsEnded_ == 1 ? "" : "s"));
        finish_ = Finish::Done;
    }
}

// --- scenes ------------------------------------------------------------------------------------

void PlayBot::enterScreen(ScreenLayer& screen) {
    previousScene_ = scene_;
    scene_ = screen.screenId();
    screenHandle_ = screen.shared_from_this();
    sceneFrames_ = 0;
    cooldown_ = 0;
    actAt_ = 0;
    tried_ = false;
    stage_ = 0;
    reads_ = 0;
    rowsTried_.clear();
    window_ = nullptr;
    windowSeen_ = -1;
    closing_ = nullptr;
    // The request for a replay holds for just the next screen, so it is taken and cleared at once.
    // Without that, a later real opening or ending would be treated as a replay.
    const Replay asked = replay_;
    replay_ = Replay::None;
    progress("the " + std::string(sceneName(scene_)) + " screen to settle");

    const bool afterClear = previousScene_ == SceneId::Game &&
                            (scene_ == SceneId::Calendar || scene_ == SceneId::Ending);
    // Clears are counted in actGame() but acted on here, once the game has moved on to the scene
    // after the cleared area. A quitAfterClear of zero or less turns this off.
    if (afterClear && options_.quitAfterClear > 0 && clears_ >= options_.quitAfterClear) {
        stop(format("after %d cleared areas", clears_));
        return;
    }

    switch (scene_) {
        case SceneId::Title:
            // Reaching the title from one of these three scenes counts as the start of a lap, when
            // bookmarks may be replayed. A title reached from the main scene as a detour does not.
            lapStartTitle_ = previousScene_ == SceneId::Loading ||
                             previousScene_ == SceneId::Ending ||
                             previousScene_ == SceneId::Opening;
            break;
        case SceneId::Game:
            mobs_.clear();
            ghosts_ = {};
            counting_ = false;
            clearSeen_ = false;
            newMobSeen_ = false;
            wantFever_ = false;
            idleShift_ = 9;
            // While detour_ is set, this is the return to an area already begun, so its tap count
            // and plan must survive. It stays set through all the screens of the detour and is
            // cleared below, which makes the next entry count as a new area again.
            if (!detour_) {
                // A new area, or the one the last run left off in.
                barrenFrames_ = 0;
                areaTaps_ = 0;
                detourAt_ = -1;
                awayAt_ = -1;
                areaPlanned_ = false;
            }
            detour_.reset();
            break;
        case SceneId::Opening:
            // The first viewing is watched or skipped; a replay is mostly skipped.
            watch_ = asked != Replay::Opening && chance(50);
            // Frames before the skip control is used: from half a second to 4 s for a replay, from
            // 1.5 s to 15 s otherwise. The value has no effect when watch_ is set.
            actAt_ = asked == Replay::Opening ? pick(30, 240) : pick(90, 900);
            break;
        case SceneId::Calendar:
            // Each calendar takes the next plan in the table, wrapping round, so as many calendars
            // in a row as there are plans go through the whole table. The plan holds for the story
            // scenes that follow too: with SkipDebut the calendar is ended by a touch and the
            // debut is skipped, while Debut2 and the time leap are watched to the end.
            chainPlan_ =
                kChainPlans[static_cast<size_t>(chains_ + chainOffset_) % kChainPlans.size()];
            ++chains_;
            watch_ = chainPlan_ == ChainPlan::WatchAll;
            actAt_ = pick(10, 40);
            break;
        case SceneId::Debut:
            watch_ = chainPlan_ != ChainPlan::SkipDebut;
            actAt_ = pick(8, 40);
            break;
        case SceneId::Debut2:
            watch_ = chainPlan_ != ChainPlan::SkipDebut2;
            actAt_ = pick(1, 3);  // script steps read before skipping
            break;
        case SceneId::TimeLeap:
            watch_ = chainPlan_ != ChainPlan::SkipTimeLeap;
            actAt_ = pick(30, 240);
            break;
        case SceneId::Ending:
            endingIsReplay_ = asked == Replay::Ending;
            // A replay must not set this flag, because the next title screen takes it as the end
            // of a lap.
            if (!endingIsReplay_) {
                realEndingSeen_ = true;
            }
            watch_ = !endingIsReplay_;
            actAt_ = pick(40, 300);
            break;
        case SceneId::Collection:
            watch_ = chance(50);  // replays the card's story
            break;
        default:
            break;
    }
}

void PlayBot::act(ScreenLayer& screen) {
    switch (scene_) {
        case SceneId::Splash:
        case SceneId::Loading:
            wait("the " + std::string(sceneName(scene_)) + " screen to lead on by itself");
            break;
        case SceneId::Title:
            actTitle(screen);
            break;
        case SceneId::Opening:
            actOpening(screen);
            break;
        case SceneId::AreaSelect:
            actAreaSelect(screen);
            break;
        case SceneId::Game:
            actGame(screen);
            break;
        case SceneId::Calendar:
        case SceneId::Debut:
        case SceneId::Debut2:
        case SceneId::TimeLeap:
            actStory(screen);
            break;
        case SceneId::Ending:
            actEnding(screen);
            break;
        case SceneId::Setting:
            actSetting(screen);
            break;
        case SceneId::Collection:
            actCollection(screen);
            break;
    }
}

Vec2 PlayBot::screenCentre() const {
    const Vec2 origin = SceneRunner::shared().visibleOrigin();
    const Size size = SceneRunner::shared().visibleSize();
    return {origin.x + size.width / 2, origin.y + size.height / 2};
}

// tried_ is set only when the control was really tapped. A handler that calls this before the
// control is there therefore simply comes back on the next frame.
bool PlayBot::pressSkip(ScreenLayer& screen) {
    Node* skip = screen.childByTag(tags::kSkip);
    if (skip && tapButton(*skip, "ed/ed_skip.png")) {
        tried_ = true;
        progress("the scene to end after the skip control");
        return true;
    }
    wait("the skip control");
    return false;
}

void PlayBot::actTitle(ScreenLayer& screen) {
    if (sceneFrames_ < 20) {
        wait("the title to settle");
        return;
    }
    const std::vector<Button> buttons = buttonsOf(screen);
    const Button* opening = findButton(buttons, "title/title_op.png");
    std::vector<const Button*> endings;
    std::set<int> open;
    for (int e = 0; e < 4; ++e) {
        if (const Button* b = findButton(buttons, format("title/title_ed_%d.png", e))) {
            open.insert(e);
            endings.push_back(b);
        }
    }
    // Done once per visit to the title: the lap number is recognised, a finished lap is closed and
    // the open bookmarks are remembered. Later calls in the same visit go straight to the tap.
    if (stage_ == 0) {
        stage_ = 1;
        // The first lap's title has its own picture.
        for (const auto& child : screen.children()) {
            if (pictureOf(child.get()) == "title/title_bg_0.jpg" && !realEndingSeen_) {
                lapNumber_ = 1;
            }
        }
        if (realEndingSeen_) {
            realEndingSeen_ = false;
            endLap(open);
            if (finish_ != Finish::Playing) {
                return;
            }
        }
        // Updated only after endLap(), which needs the earlier set to find the bookmark that is
        // new.
        openEndings_ = open;
    }
    if (tried_) {
        wait("the title to lead on after the tap");
        return;
    }
    tried_ = true;
    // One replay of each sort is made per run, one per visit. Coming back from the opening or an
    // ending makes lapStartTitle_ true again, so the visits can go: opening bookmark, then a
    // random ending bookmark, then the tap that starts the game.
    if (lapStartTitle_ && !detour_) {
        if (opening && !openingReplayDone_) {
            openingReplayDone_ = true;
            replay_ = Replay::Opening;
            progress("the opening bookmark to replay the opening");
            tap(opening->centre);
            return;
        }
        if (!endings.empty() && !endingReplayDone_) {
            endingReplayDone_ = true;
            replay_ = Replay::Ending;
            progress("an ending bookmark to replay its ending");
            tap(endings[static_cast<size_t>(pick(0, static_cast<int>(endings.size()) - 1))]
                    ->centre);
            return;
        }
    }
    progress("the title to start the game");
    tap(screenCentre());
}

void PlayBot::actOpening(ScreenLayer& screen) {
    if (!watch_ && sceneFrames_ >= actAt_) {
        if (!tried_) {
            pressSkip(screen);
        } else {
            wait("the opening to end after the skip control");
        }
        return;
    }
    // Pages turn only once they are ready; earlier taps do nothing.
    wait("the opening's pages and story to end");
    // Tapping every 25 frames, a little under half a second, turns each page soon after it becomes
    // ready without the bot having to know when that is.
    if (sceneFrames_ % 25 == 0) {
        tap(screenCentre());
    }
}

void PlayBot::actStory(ScreenLayer& screen) {
    if (tried_) {
        wait("the scene to end after the skip control");
        return;
    }
    switch (scene_) {
        case SceneId::Calendar:
            if (watch_) {
                wait("the end of the calendar");
            } else if (sceneFrames_ >= actAt_) {
                tried_ = true;
                progress("the calendar to end on a touch");
                tap(screenCentre());
            }
            break;
        case SceneId::Debut:
            if (watch_) {
                wait("the end of the debut overlay");
            } else if (sceneFrames_ >= actAt_) {
                pressSkip(screen);
            }
            break;
        case SceneId::Debut2:
            // Here actAt_ counts taps, not frames. With a value of 2, the taps at frames 15 and 30
            // bring reads_ to 2 and the next call presses the skip control. Frame 0 is left out by
            // name because it also divides evenly.
            if (!watch_ && reads_ >= actAt_) {
                pressSkip(screen);
            } else if (sceneFrames_ % kReadingFrames == 0 && sceneFrames_ > 0) {
                ++reads_;
                wait("the area's story to end");
                tap(screenCentre());
            }
            break;
        case SceneId::TimeLeap:
            if (watch_) {
                wait("the end of the time leap");
            } else if (sceneFrames_ >= actAt_) {
                pressSkip(screen);
            }
            break;
        default:
            break;
    }
}

void PlayBot::actEnding(ScreenLayer& screen) {
    for (const auto& child : screen.children()) {
        const std::string picture = pictureOf(child.get());
        int e = -1;
        // "ed/ed_2.jpg" gives 2, while a name such as "ed/ed_skip.png" has no number there and is
        // passed over. Replays are left out so that they cannot change the ending recorded for the
        // lap.
        if (!endingIsReplay_ && std::sscanf(picture.c_str(), "ed/ed_%d.jpg", &e) == 1) {
            lap_.endingPicture = e;
        }
    }
    if (tried_) {
        wait("the ending to close after the skip control");
        return;
    }
    if (!watch_) {
        if (sceneFrames_ >= actAt_) {
            pressSkip(screen);
        } else {
            wait("a moment of the replayed ending");
        }
        return;
    }
    // Taps read the scripts; the closing tap only counts once the prompt is shown.
    wait("the ending's scripts, credits and closing prompt");
    if (sceneFrames_ % kReadingFrames == 0 && sceneFrames_ > 0) {
        tap(screenCentre());
    }
}

void PlayBot::actSetting(ScreenLayer& screen) {
    if (sceneFrames_ < 20) {
        wait("the settings to settle");
        return;
    }
    if (tried_) {
        wait("the settings to close");
        return;
    }
    tried_ = true;
    // Chosen by the detour in actGame() that led here. Clearing the flag makes the close button
    // the choice again for the next visit.
    if (settingByBack_) {
        settingByBack_ = false;
        progress("the back key to close the settings");
        pressBack();
    } else {
        progress("the close button of the settings");
        tapButton(screen, "window_x.png");
    }
}

// stage_ leads through the gallery: 0 picks a random card, 1 means its page was asked for, 2 that
// its story was started and 3 that the page is being left. A page with card icons is the gallery
// itself, where any stage but 0 goes home. A page without them belongs to a card, whose story is
// replayed first if watch_ is set.
void PlayBot::actCollection(ScreenLayer& screen) {
    if (sceneFrames_ < 20) {
        wait("the gallery to settle");
        return;
    }
    Node* content = screen.childByTag(0);
    if (screen.childByTag(tags::kWindow)) {
        // A story replay covers the gallery until it ends.
        wait("the replayed story to end");
        if (sceneFrames_ % kReadingFrames == 0) {
            tap(screenCentre());
        }
        return;
    }
    if (!content) {
        wait("the gallery's page");
        return;
    }
    const std::vector<Button> buttons = buttonsOf(*content);
    std::vector<const Button*> cards;
    for (const Button& b : buttons) {
        if (startsWith(b.picture, "collection/collection_icon_")) {
            cards.push_back(&b);
        }
    }
    const Button* movie = findButton(buttons, "collection/collection_movie.png");
    const Button* back = findButton(buttons, "button_1.png");
    // Leaves a third of a second for the page to change. Otherwise the next call could still see
    // the old page and press something on it a second time.
    cooldown_ = 20;
    if (!cards.empty()) {
        if (stage_ == 0) {
            stage_ = 1;
            progress("a card of the gallery");
            tap(cards[static_cast<size_t>(pick(0, static_cast<int>(cards.size()) - 1))]->centre);
        } else if (back) {
            progress("the gallery's home button");
            tap(back->centre);
        }
        return;
    }
    if (movie && watch_ && stage_ == 1) {
        stage_ = 2;
        progress("the replay of the card's story");
        tap(movie->centre);
        return;
    }
    if (back) {
        stage_ = 3;
        progress("the card page's back button");
        tap(back->centre);
    }
}

void PlayBot::actAreaSelect(ScreenLayer& screen) {
    if (sceneFrames_ < 10) {
        wait("the area selection to settle");
        return;
    }
    if (Node* top = screen.childByTag(tags::kWindow)) {
        // This window's button has been pressed and it is on its way out. The pointer is used for
        // comparison only, here and in actGameWindow().
        if (closing_ == top) {
            wait("the window to close");
            return;
        }
        if (window_ != top) {
            window_ = top;
            windowSeen_ = sceneFrames_;
            progress("the window to open");
        }
        const std::vector<Button> buttons = buttonsOf(*top);
        const Button* go = findButton(buttons, "button_0.png");
        const Button* close = findButton(buttons, "window_x.png");
        std::vector<const Button*> shares;
        for (const Button& b : buttons) {
            if (startsWith(b.picture, "common/button_sns_")) {
                shares.push_back(&b);
            }
        }
        // Windows pop up in a fifth of a second; the share sheet slides up for half a second.
        if (sceneFrames_ - windowSeen_ < (shares.empty() ? kWindowOpening : kSheetSliding)) {
            return;
        }
        // Set before the choice so that the window is not pressed again while it closes. If no
        // known button is found it is taken back below, and the window is searched again on the
        // next call.
        closing_ = top;
        if (!shares.empty()) {
            if (close && chance(30)) {
                progress("the share sheet to close");
                tap(close->centre);
            } else {
                progress("the share sheet to close after a share");
                tap(shares[static_cast<size_t>(pick(0, static_cast<int>(shares.size()) - 1))]
                        ->centre);
            }
        } else if (go) {
            // The tutorial's OK and the area window's go button look alike and both lead on.
            progress("the area window's go button (or the hint's OK)");
            tap(go->centre);
        } else if (close) {
            progress("the window of a cleared area to close");
            tap(close->centre);
        } else {
            closing_ = nullptr;
            wait("a button on the window");
        }
        return;
    }
    // With no window left, both pointers are forgotten. A later window could be given the address
    // of an old one and would then be taken for a window that is already closing.
    closing_ = nullptr;
    window_ = nullptr;
    // Rows: invisible strips across the screen. Cleared rows are struck through; closed rows
    // keep a still secret icon, while a newly opened one is uncovered (its icon fades away).
    struct Row {
        Vec2 centre;
        bool cleared = false;
        bool secret = false;
    };
    std::vector<Row> rows;
    for (const Button& b : buttonsOf(screen)) {
        // A row shows no picture and is wider than 400 units. The width keeps smaller buttons
        // without a picture from being taken for rows.
        if (b.picture.empty() && b.box.size.width > 400) {
            rows.push_back({b.centre});
        }
    }
    // Finds the row nearest in height, less than 12 units away: an icon at 300 between rows at 295
    // and 310 belongs to the one at 295. It returns a pointer into rows, so rows must not grow
    // once this is in use.
    auto rowAt = [&rows](float y) -> Row* {
        Row* best = nullptr;
        for (Row& r : rows) {
            if (std::abs(r.centre.y - y) < 12 &&
                (!best || std::abs(r.centre.y - y) < std::abs(best->centre.y - y))) {
                best = &r;
            }
        }
        return best;
    };
    for (const auto& child : screen.children()) {
        const std::string picture = pictureOf(child.get());
        const Rect box = worldRect(*child);
        if (picture == "select/select_clear.png") {
            if (Row* r = rowAt(box.midY())) {
                r->cleared = true;
            }
        } else if (picture == "select/select_icon_secret.png" && child->opacity() == 255 &&
                   child->runningActionCount() == 0) {
            if (Row* r = rowAt(box.midY())) {
                r->secret = true;
            }
        }
    }
    std::vector<int> candidates;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Rows are remembered by their place in the list, which relies on the screen giving them
        // in the same order each time. Each is tried once per visit, since choosing one can lead
        // to a window that can only be closed.
        if (!rows[i].cleared && !rows[i].secret && !rowsTried_.count(static_cast<int>(i))) {
            candidates.push_back(static_cast<int>(i));
        }
    }
    if (candidates.empty()) {
        wait("an open area to choose");
        return;
    }
    const int choice =
        candidates[static_cast<size_t>(pick(0, static_cast<int>(candidates.size()) - 1))];
    rowsTried_.insert(choice);
    // Gives the window a few frames to appear, so that a second row is not tapped beneath it.
    cooldown_ = 6;
    progress("the window of the chosen area");
    tap(rows[static_cast<size_t>(choice)].centre);
}

// --- the main scene ------------------------------------------------------------------------------

void PlayBot::observeMobs(ScreenLayer& screen) {
    ++framesSinceNewMob_;
    for (SeenMob& seen : mobs_) {
        auto node = seen.node.lock();
        // A temptation counts as present only while it is still a child of this screen. A node
        // kept alive by some other owner after its removal is treated as gone.
        const bool present = node && node->parent() == &screen;
        const uint8_t opacity = present ? node->opacity() : 0;
        const size_t kind = static_cast<size_t>(seen.kind);
        if (seen.tapped) {
            // The game may renew a temptation that is already shrinking away: it takes another
            // of its kind off the saved list, and one temptation on screen is left without an
            // entry.
            if (present && !seen.renewing && opacity < seen.opacity) {
                // Setting the flag makes this count once, however many frames the fade lasts. The
                // ghost recorded here is used up in noteTapsLanded(), where a later tap on this
                // kind is not counted as a kill.
                seen.renewing = true;
                ++lap_.left[kind];
                ++lap_.renewed[kind];
                ++ghosts_[kind];
            }
        } else if (!seen.renewing) {
            // Gone, or fading without a tap: the game renewed it.
            ++seen.age;
            // A temptation that fades in must gain opacity on each frame: 0, 40, 80 is fine, but a
            // second 80 counts as renewed, as does any fall. At the full 255 it may stay
            // unchanged.
            if (!present || opacity < seen.opacity || (opacity < 255 && opacity == seen.opacity)) {
                seen.renewing = true;
                ++lap_.left[kind];
                ++lap_.renewed[kind];
            }
        }
        seen.opacity = opacity;
    }
    // Removal waits until the loop above has tallied the ones that vanished.
    std::erase_if(mobs_, [&screen](const SeenMob& seen) {
        auto node = seen.node.lock();
        return !node || node->parent() != &screen;
    });
    for (int tag = tags::kFirstSlot; tag < tags::kFirstSlot + tags::kSlotCount; ++tag) {
        auto* mob = screen.childByTag<Mob>(tag);
        if (!mob) {
            continue;
        }
        // Compared by object, not by tag, because a slot's tag passes on to the next temptation
        // that takes the slot.
        const bool known = std::any_of(mobs_.begin(), mobs_.end(), [mob](const SeenMob& seen) {
            return seen.node.lock().get() == mob;
        });
        if (!known) {
            SeenMob seen;
            seen.node = mob->shared_from_this();
            // The kind indexes the tallies of four entries, so it is forced into 0 to 3.
            seen.kind = std::clamp(mob->getType(), 0, 3);
            seen.opacity = mob->opacity();
            mobs_.push_back(seen);
            newMobSeen_ = true;
            framesSinceNewMob_ = 0;
            barrenFrames_ = 0;
            progress("temptations to tap");
        }
    }
}

// A tap may have missed, so a hit is recognised by its effect: a temptation not yet marked as
// tapped is no longer touchable. This has to run right after each tap, so that the counts of
// untouched temptations are those at the moment of the hit.
void PlayBot::noteTapsLanded() {
    for (SeenMob& seen : mobs_) {
        auto node = seen.node.lock();
        const auto* mob = dynamic_cast<const Mob*>(node.get());
        if (!mob || seen.tapped || mob->touchable()) {
            continue;
        }
        const size_t kind = static_cast<size_t>(seen.kind);
        // Entries of this kind on the saved list: the untouched temptations of the kind, less
        // those left without one.
        const int onScreen = static_cast<int>(
            std::count_if(mobs_.begin(), mobs_.end(), [&seen](const SeenMob& other) {
                return other.kind == seen.kind && !other.tapped && !other.renewing;
            }));
        seen.tapped = true;
        ++lap_.taps[kind];
        ++taps_;
        ++areaTaps_;
        barrenFrames_ = 0;
        progress("temptations to tap");
        // The count was taken before this one was marked, so it includes it. With two untouched of
        // a kind and one ghost, the first tap finds 2 against 1 and is a kill; the next finds 1
        // against 1, uses up the ghost and is none.
        if (onScreen <= ghosts_[kind]) {
            --ghosts_[kind];  // its entry was gone: no kill
        } else if (counting_) {
            // Temptations of the tutorial are not on the saved list either.
            ++lap_.left[kind];
        }
    }
}

std::optional<Vec2> PlayBot::freePoint(ScreenLayer& screen, const Node& target) const {
    // Buttons, the rare visitor and temptations drawn above take a touch first.
    std::vector<Rect> above;
    for (const Button& b : buttonsOf(screen)) {
        above.push_back(b.box);
    }
    for (const auto& child : screen.children()) {
        const bool mob = dynamic_cast<const Mob*>(child.get()) != nullptr;
        const bool rare = dynamic_cast<const RareMob*>(child.get()) != nullptr;
        // Equal z counts as lying above, whichever of the two is really drawn later. That can rule
        // out a usable point, but it avoids a tap that lands on the neighbour.
        if ((mob || rare) && child.get() != &target && child->localZ() >= target.localZ()) {
            above.push_back(worldRect(*child));
        }
    }
    const Rect box = worldRect(target);
    const Vec2 origin = SceneRunner::shared().visibleOrigin();
    const Size size = SceneRunner::shared().visibleSize();
    const Rect visible(origin.x, origin.y, size.width, size.height);
    // Nine points are tried, the centre first and then a quarter of the box to either side. For a
    // box from 200 to 300 across, x is 250, then 225, then 275, and the same order is used for the
    // height.
    const float offsets[] = {0.0f, -0.25f, 0.25f};
    for (float dy : offsets) {
        for (float dx : offsets) {
            const Vec2 p{box.midX() + dx * box.size.width, box.midY() + dy * box.size.height};
            const bool covered = std::any_of(above.begin(), above.end(),
                                             [p](const Rect& r) { return r.contains(p); });
            if (!covered && visible.contains(p)) {
                return p;
            }
        }
    }
    return std::nullopt;
}

// Taps up to kTapsPerFrame temptations and tells whether any tap was made, not whether it hit. The
// pointers in ready point into mobs_, so nothing called in the loop may add or remove entries
// there; noteTapsLanded() only changes their fields.
bool PlayBot::tapMobs(ScreenLayer& screen) {
    std::vector<SeenMob*> ready;
    int liveOthers = 0;
    for (SeenMob& seen : mobs_) {
        if (seen.tapped || seen.renewing) {
            continue;
        }
        if (options_.steerKind >= 0 && seen.kind != options_.steerKind) {
            ++liveOthers;
        }
        if (seen.age >= kMatureAge) {
            ready.push_back(&seen);
        }
    }
    // The oldest first; with steering, the chosen kind first and the others only beyond what
    // may be left alone.
    std::stable_sort(ready.begin(), ready.end(),
                     [](const SeenMob* a, const SeenMob* b) { return a->age > b->age; });
    if (options_.steerKind >= 0) {
        // The partition is stable, so within the chosen kind and within the rest the oldest still
        // come first.
        std::stable_partition(ready.begin(), ready.end(), [this](const SeenMob* seen) {
            return seen->kind == options_.steerKind;
        });
    }
    int tapped = 0;
    for (SeenMob* seen : ready) {
        // Checked again before each tap, because the previous one may have opened a window that
        // would take the touch.
        if (tapped >= kTapsPerFrame || screen.childByTag(tags::kWindow)) {
            break;
        }
        if (options_.steerKind >= 0 && seen->kind != options_.steerKind) {
            // With 10 of the other kinds on screen, two are picked and the remaining 8 are left.
            // The count drops when one is picked, even if no free point is then found on it.
            if (liveOthers <= kLeftAlone) {
                continue;
            }
            --liveOthers;
        }
        auto node = seen->node.lock();
        if (!node) {
            continue;
        }
        if (const auto point = freePoint(screen, *node)) {
            tap(*point);
            noteTapsLanded();
            ++tapped;
        }
    }
    return tapped > 0;
}

void PlayBot::actTutorial(ScreenLayer& screen) {
    // No menu yet: the tutorial's six temptations (they count no kills), then its windows.
    if (!tapMobs(screen)) {
        wait("the tutorial to go on");
    }
}

// Presses one button on a window over the main scene. The order of the tests below matters, since
// button_0.png appears on several windows: what else is there tells them apart, and a window with
// that button alone is matched last.
void PlayBot::actGameWindow(Node& top) {
    if (closing_ == &top) {
        wait("the window to close");
        return;
    }
    auto* modal = dynamic_cast<Modal*>(&top);
    if (!modal) {
        wait("the white fade of the cleared area to end");
        return;
    }
    if (window_ != &top) {
        window_ = &top;
        windowSeen_ = sceneFrames_;
        progress("the window to open");
    }
    if (sceneFrames_ - windowSeen_ < kWindowOpening) {
        return;
    }
    const std::vector<Button> buttons = buttonsOf(top);
    const Button* close = findButton(buttons, "window_x.png");
    const Button* main = findButton(buttons, "button_0.png");
    const Button* later = findButton(buttons, "button_1.png");
    std::vector<const Button*> shares;
    for (const Button& b : buttons) {
        if (startsWith(b.picture, "common/button_sns_")) {
            shares.push_back(&b);
        }
    }
    const Button* choice = nullptr;
    if (!shares.empty()) {
        // The rare visitor's window: one share gives one coupon.
        choice = close && chance(20)
                     ? close
                     : shares[static_cast<size_t>(pick(0, static_cast<int>(shares.size()) - 1))];
    } else if (later && main) {
        choice = main;  // the review offer
    } else if (close && main) {
        // wantFever_ is set when actGame() opens the item window to start a fever, and is used up
        // here. An item window met without that request is simply closed.
        choice = wantFever_ ? main : close;  // the item window
        wantFever_ = false;
    } else if (main) {
        choice = main;  // a tutorial window's OK
    }
    if (!choice) {
        wait("a button on the window");
        return;
    }
    closing_ = &top;
    progress("the window to close");
    tap(choice->centre);
}

void PlayBot::actGame(ScreenLayer& screen) {
    Node* top = screen.childByTag(tags::kWindow);
    if (top) {
        // Seen on many frames in a row but counted once, since clearSeen_ is reset only on
        // entering the main scene.
        if (dynamic_cast<Modal*>(top) == nullptr && !clearSeen_) {
            // The white fade of Game::debut: the area is cleared.
            clearSeen_ = true;
            ++clears_;
        }
        actGameWindow(*top);
        return;
    }
    closing_ = nullptr;
    window_ = nullptr;
    // The menu comes half a second after the scene; without it the tutorial is running. Once
    // the tutorial is over it never comes back.
    if (screen.childByTag(tags::kHomeMenu) != nullptr) {
        tutorialOver_ = true;
    }
    if (!tutorialOver_ && sceneFrames_ < kMenuDelay) {
        wait("the main scene to settle");
        return;
    }
    counting_ = tutorialOver_;
    // From the second lap on, the badge says which lap this is.
    if (const Node* badge = screen.childByTag(tags::kLapBadge)) {
        for (const auto& child : badge->children()) {
            int lap = 0;
            // "#3" gives lap 3. Children that are not labels, or whose text has another form,
            // leave the number as it was.
            if (const auto* label = dynamic_cast<const Label*>(child.get());
                label && std::sscanf(label->text().c_str(), "#%d", &lap) == 1) {
                lapNumber_ = lap;
            }
        }
    }
    if (!counting_) {
        actTutorial(screen);
        return;
    }
    if (options_.quitAfterTaps > 0 && taps_ >= options_.quitAfterTaps) {
        stop(format("after %d taps", taps_));
        return;
    }
    // A count that is not shown reads as 0 of 0. The area is then not planned yet, and with 0
    // remaining it is not calm either, so detours and absences wait for the real figures.
    const auto experience = experienceOf(screen);
    const int remaining = experience ? experience->first : 0;
    const int needed = experience ? experience->second : 0;
    const bool fever = feverOn(screen);
    if (!areaPlanned_ && needed > 0) {
        areaPlanned_ = true;
        // The flag is needed beside the empty list: the list also becomes empty when all four
        // detours have been made, and then it must not be filled again until the next lap.
        if (detours_.empty() && !detoursPlanned_) {
            detoursPlanned_ = true;
            detours_ = {Detour::Title, Detour::SettingClose, Detour::SettingBack,
                        Detour::Collection};
            std::shuffle(detours_.begin(), detours_.end(), rng_);
        }
        // Both moments are counted in taps within the area. With 40 remaining, the detour comes
        // after 1 to 20 taps and the time away after 1 to 38. The inner max keeps the range valid
        // when few remain, and -1 means that nothing is planned.
        detourAt_ = detours_.empty() ? -1 : pick(1, std::max(1, remaining / 2));
        awayAt_ = chance(40) ? pick(1, std::max(1, remaining - 2)) : -1;
    }
    // Near the end of an area or in a fever the bot stays on the scene, so that neither is cut
    // short by a detour or a time away.
    const bool calm = !fever && remaining > 3;

    if (calm && detourAt_ >= 0 && areaTaps_ >= detourAt_ && !detours_.empty()) {
        const Detour d = detours_.back();
        int menu = tags::kHomeMenu;
        if (d == Detour::SettingClose || d == Detour::SettingBack) {
            menu = tags::kSettingsMenu;
        } else if (d == Detour::Collection) {
            menu = tags::kGalleryMenu;
        }
        // The menu fades in half a second after the scene; until then the detour waits.
        Node* m = screen.childByTag(menu);
        const std::vector<Button> buttons = m ? buttonsOf(*m) : std::vector<Button>{};
        // The plan is used up only when there is a button to press. Clearing detourAt_ then limits
        // the area to one detour, and the others stay in the list for later areas.
        if (!buttons.empty()) {
            detourAt_ = -1;
            detours_.pop_back();
            detour_ = d;
            settingByBack_ = d == Detour::SettingBack;
            progress(format("the menu's button (tag %d) to open its screen", menu));
            tap(buttons.front().centre);
            return;
        }
    }
    // True for an empty screen as well. Otherwise it puts off the time away until temptations that
    // were tapped or renewed have finished leaving.
    const bool settled = std::all_of(mobs_.begin(), mobs_.end(), [](const SeenMob& seen) {
        return !seen.tapped && !seen.renewing;
    });
    if (calm && settled && awayAt_ >= 0 && areaTaps_ >= awayAt_) {
        // The player puts the game away for a while and comes back to what gathered.
        awayAt_ = -1;
        session_.enterBackground();
        // The clock has to move between the two calls, so that the game comes back to a later time
        // than it left. Without virtual time this moves nothing and the game just goes away and
        // returns.
        session_.shiftClock(pick(40, 900));
        session_.enterForeground();
        progress("temptations gathered while away");
        return;
    }
    if (!reviewTried_) {
        if (Node* review = screen.childByTag(tags::kReviewMenu)) {
            const std::vector<Button> buttons = buttonsOf(*review);
            if (!buttons.empty() && sceneFrames_ > 80) {
                reviewTried_ = true;
                progress("the review window");
                tap(buttons.front().centre);
                return;
            }
        }
    }
    if (auto* rare = screen.childByTag<RareMob>(tags::kRareVisitor); rare && rare->touchable()) {
        if (const auto point = freePoint(screen, *rare)) {
            progress("the rare visitor's window");
            tap(*point);
            return;
        }
    }
    // A fever is worth a coupon only while at least 20 remain. The frame limit, about 1.3 s, lets
    // the menu settle first.
    if (!fever && remaining >= 20 && couponsOf(screen) > 0 && sceneFrames_ > 80) {
        if (Node* items = screen.childByTag(tags::kItemsMenu)) {
            const std::vector<Button> buttons = buttonsOf(*items);
            if (!buttons.empty()) {
                wantFever_ = true;
                progress("the item window to start a fever");
                tap(buttons.front().centre);
                return;
            }
        }
    }
    if (tapMobs(screen)) {
        return;
    }
    int freeSlots = 0;
    for (int tag = tags::kFirstSlot; tag < tags::kFirstSlot + tags::kSlotCount; ++tag) {
        freeSlots += screen.childByTag(tag) == nullptr ? 1 : 0;
    }
    // A fever fills free slots frame by frame while it lasts; its last second is just waves.
    if (fever && (freeSlots == 0 || framesSinceNewMob_ < 3)) {
        // While the fever still fills slots the clock is left alone. Once a slot is free and
        // nothing new has come for three frames, the normal waiting below takes over.
        wait("temptations of the fever");
        return;
    }
    int live = 0;
    int liveChosen = 0;
    for (const SeenMob& seen : mobs_) {
        if (!seen.tapped && !seen.renewing) {
            ++live;
            liveChosen += seen.kind == options_.steerKind ? 1 : 0;
        }
    }
    // With steering, only the chosen kind counts and fewer than 2 of it are too few; without it,
    // fewer than 3 of any kind. Waiting also needs a free slot, because a full screen has no room
    // for another temptation.
    const bool fewToTap = options_.steerKind >= 0 ? liveChosen < kWaitBelow - 1 : live < kWaitBelow;
    if (fewToTap && live < tags::kSlotCount) {
        // Nothing much to tap: the player waits for the next temptation to come.
        if (newMobSeen_) {
            idleShift_ = 9;
        } else {
            // Each wait in vain doubles the next one: 9, 18, 36 seconds and so on up to 18432,
            // then the cap of 28800. A new temptation brings it back to 9. The cap also keeps the
            // doubling far from overflow.
            idleShift_ = std::min(idleShift_ * 2, kLongestWait);
        }
        newMobSeen_ = false;
        session_.shiftClock(idleShift_);
        wait(format("a temptation to come (waited %d s)", idleShift_));
    } else {
        wait("temptations to grow tappable");
    }
}
