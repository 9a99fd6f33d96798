#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/nav/SceneDirectory.h"
#include "engine/base/Geometry.h"
#include "host/driver/GameSession.h"

class GameSession;
class Mob;
namespace engine {
class MenuItem;
class Node;
}  // namespace engine

// What the play bot is asked to do (see --help for the command line).
struct BotOptions {
    // Laps to see to their end (an ending has played and the next lap's title is on screen)
    // before quitting; 0: no bot.
    int laps = 0;
    // The kind (0..3) tapped first while the others are left on screen as long as spawning
    // goes on; -1: every kind alike.
    int steerKind = -1;
    // Quit once this many areas cleared in this run have led on to their next scene (the
    // calendar, or the ending after the last area); 0: never.
    int quitAfterClear = 0;
    // Quit on the main scene once this many taps on temptations of this run have landed;
    // 0: never.
    int quitAfterTaps = 0;
    // Seed of the bot's own choices; nullopt: a fresh one.
    std::optional<uint32_t> seed;
};

// Plays the game through the same input the desktop loop feeds: taps and the back key in
// design points, the window going to the background and back, and the virtual wall clock moved
// on while it waits. It reads only the running scene (screens, children by tag, temptations
// and their places, buttons by their pictures) and never calls the game or its state.
class PlayBot {
  public:
    using Output = std::function<void(const std::string&)>;

    // `output` receives the bot's report lines ("bot: ..."). The session must be started.
    PlayBot(GameSession& session, BotOptions options, Output output);
    ~PlayBot();
    PlayBot(const PlayBot&) = delete;
    PlayBot& operator=(const PlayBot&) = delete;

    // Plays until the laps have ended or a quit option says so. Nothing when it ended as
    // asked; otherwise what it was stuck on (scene, frames, what it waited for).
    std::optional<std::string> run();

    // The same play a frame at a time, for a host that hands control back between frames
    // (the browser): begin() once, then step() until it returns false, then result().
    // Each step gives the frame's input and runs exactly one frame of the session.
    void begin();
    bool step();
    // What run() returns; meaningful once step() has returned false.
    std::optional<std::string> result() const;

  private:
    // One temptation as the bot has seen it on the current main scene.
    struct SeenMob {
        std::weak_ptr<engine::Node> node;
        int kind = 0;
        int age = 0;  // frames seen
        uint8_t opacity = 0;
        bool tapped = false;
        bool renewing = false;
    };
    // Taps and departures of one lap (or of the part of it played in this run).
    struct LapTally {
        uint64_t frames = 0;
        std::chrono::steady_clock::time_point started;
        std::array<int, 4> taps{};
        std::array<int, 4> left{};
        std::array<int, 4> renewed{};
        int endingPicture = -1;  // the ending whose picture was seen
        DrawTotals drawnBefore;  // the session's totals when the lap began
        // The texture cache's counts when the lap began.
        uint64_t filesReadBefore = 0;
        uint64_t takenBackBefore = 0;
    };
    // How the bot goes through the story scenes after a cleared area.
    enum class ChainPlan { WatchAll, SkipDebut, SkipDebut2, SkipTimeLeap };
    // A lap has nine chains: one is watched to the end, and every way out is taken.
    static constexpr std::array<ChainPlan, 9> kChainPlans = {
        ChainPlan::WatchAll,     ChainPlan::SkipDebut,  ChainPlan::SkipDebut2,
        ChainPlan::SkipTimeLeap, ChainPlan::SkipDebut,  ChainPlan::SkipDebut2,
        ChainPlan::SkipDebut,    ChainPlan::SkipDebut2, ChainPlan::SkipDebut};
    // Visits from the main scene's menu and back.
    enum class Detour { Title, SettingClose, SettingBack, Collection };
    // What a bookmark of the title was tapped for.
    enum class Replay { None, Opening, Ending };
    enum class Finish { Playing, Done, Stuck };

    void enterScreen(ScreenLayer& screen);
    void act(ScreenLayer& screen);
    void actTitle(ScreenLayer& screen);
    void actOpening(ScreenLayer& screen);
    void actAreaSelect(ScreenLayer& screen);
    void actGame(ScreenLayer& screen);
    void actGameWindow(engine::Node& top);
    void actTutorial(ScreenLayer& screen);
    void actStory(ScreenLayer& screen);
    void actEnding(ScreenLayer& screen);
    void actSetting(ScreenLayer& screen);
    void actCollection(ScreenLayer& screen);

    // Temptations: what left after every frame, and which a tap hit.
    void observeMobs(ScreenLayer& screen);
    void noteTapsLanded();
    bool tapMobs(ScreenLayer& screen);
    // A point of `target` that no button or other sprite drawn above it would take.
    std::optional<engine::Vec2> freePoint(ScreenLayer& screen, const engine::Node& target) const;

    void tap(engine::Vec2 point);
    bool tapButton(engine::Node& root, const std::string& picture);
    bool pressSkip(ScreenLayer& screen);
    void pressBack();
    engine::Vec2 screenCentre() const;
    void progress(const std::string& waitingFor);
    void wait(const std::string& waitingFor) { waitingFor_ = waitingFor; }
    void endLap(const std::set<int>& openEndings);
    void stop(const std::string& why);
    std::string tallyText(const LapTally& tally) const;
    std::string drawingText(const LapTally& tally) const;
    void beginLapTally();
    int lapShown() const;
    long stuckLimit(SceneId id) const;
    bool chance(int percent) { return static_cast<int>(rng_() % 100) < percent; }
    int pick(int from, int to) { return from + static_cast<int>(rng_() % (to - from + 1)); }

    GameSession& session_;
    BotOptions options_;
    Output output_;
    std::mt19937 rng_;
    Finish finish_ = Finish::Playing;
    std::string stuckMessage_;

    // The screen on show and how long it has been there.
    std::weak_ptr<engine::Node> screenHandle_;
    SceneId scene_ = SceneId::Splash;
    SceneId previousScene_ = SceneId::Splash;
    long sceneFrames_ = 0;
    long idleFrames_ = 0;  // frames since the last sign of progress
    // Main-scene frames after the tutorial since a temptation came or a tap on one landed.
    long barrenFrames_ = 0;
    std::string waitingFor_;
    long cooldown_ = 0;  // frames before the next input

    // The run.
    int lapsEnded_ = 0;
    int lapNumber_ = 0;  // as the screens tell it; 0 while unknown
    int clears_ = 0;
    int taps_ = 0;
    LapTally lap_;
    Replay replay_ = Replay::None;
    bool lapStartTitle_ = false;
    bool openingReplayDone_ = false;
    bool endingReplayDone_ = false;
    bool endingIsReplay_ = false;
    bool realEndingSeen_ = false;  // a lap's own ending has been entered
    std::set<int> openEndings_;    // ending bookmarks open on the last title seen
    int chains_ = 0;
    int chainOffset_ = 0;
    ChainPlan chainPlan_ = ChainPlan::WatchAll;
    std::vector<Detour> detours_;
    bool detoursPlanned_ = false;
    std::optional<Detour> detour_;  // under way
    bool settingByBack_ = false;
    bool reviewTried_ = false;

    // The current scene.
    long actAt_ = 0;      // when to act (a frame of the scene, or script steps read)
    bool watch_ = true;   // watch to the end rather than skip
    bool tried_ = false;  // the scene's one decisive input has been given
    int stage_ = 0;
    int reads_ = 0;
    std::set<int> rowsTried_;
    const engine::Node* window_ = nullptr;   // the open window
    const engine::Node* closing_ = nullptr;  // a window whose button was pressed
    long windowSeen_ = -1;                   // the scene frame it was first seen

    // The main scene.
    std::vector<SeenMob> mobs_;
    // Per kind, temptations on screen whose saved entry the game has already taken.
    std::array<int, 4> ghosts_{};
    bool tutorialOver_ = false;  // a menu has been seen on the main scene
    bool counting_ = false;      // the tutorial is over: departures count as kills
    bool clearSeen_ = false;
    bool wantFever_ = false;
    bool newMobSeen_ = false;
    int framesSinceNewMob_ = 0;
    int32_t idleShift_ = 9;
    bool areaPlanned_ = false;
    int areaTaps_ = 0;
    int detourAt_ = -1;  // the tap of the area at which to make a detour
    int awayAt_ = -1;    // the tap of the area at which the player goes away for a while
};
