// Every screen of the game, entered with a saved game that shows what it has to show, and
// driven the way a player would: its sequence runs, its buttons are pressed.
#include "app/setting/Setting.h"
#include "app/shell/Loading.h"
#include "app/shell/Splash.h"
#include "engine/base/StringFormat.h"
#include "engine/input/KeyListener.h"
#include "menus/AreaSelect.h"
#include "menus/Collection.h"
#include "menus/Title.h"
#include "play/Game.h"
#include "play/kit/Modal.h"
#include "play/kit/Tags.h"
#include "state/DataManager.h"
#include "story/Calendar.h"
#include "story/Debut.h"
#include "story/Debut2.h"
#include "story/Ending.h"
#include "story/Opening.h"
#include "story/TimeLeap.h"
#include "tests/broken/BrokenWorld.h"

namespace broken_test {

namespace {

using engine::Value;
using engine::ValueArray;
using engine::ValueMap;

// Turns a brace list into the array form that the saved lists use. emplace_back builds a Value
// from every int, so the order given here is the index order, as in _areaOpenState, where position
// 1 is area 1.
ValueArray ints(std::initializer_list<int> items) {
    ValueArray out;
    for (int item : items) {
        out.emplace_back(item);
    }
    return out;
}

// After the tutorial, in area 0, three temptations saved, two coupons.
ValueMap played(std::initializer_list<std::pair<const std::string, Value>> changes = {}) {
    // These defaults have to leave the main scene quiet: tutorial state 7 is where the tutorial
    // visit ends, and the spawn stamps lie only 3 s and 10 s before kStart. A visit that needs
    // something to be due passes an older stamp of its own. Changing a default shifts the expected
    // outcomes below, for instance the coupon counts, which start from 2.
    ValueMap keys{
        {"_tutorialState", Value(7)},
        {"_openingFlg", Value(true)},
        {"_areaOpenState", ints({2, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"_mobNums", ints({0, 1, 2})},
        {"_lastSpawnTime", Value(kStart - 3)},
        {"_lastRareSpawnTime", Value(kStart - 10)},
        {"_couponNum", Value(2)},
    };
    // A change replaces the whole value under its key and is not merged into it, so a changed
    // _areaOpenState must list all ten areas again. A key that is not among the defaults, such as
    // _exp or _lv, is simply added.
    for (const auto& [key, value] : changes) {
        keys[key] = value;
    }
    return keys;
}

// The saved-game state is one shared instance, so the fact callbacks read from it directly what
// the drive has changed, without going through the BrokenRun.
DataManager& dm() {
    return DataManager::getInstance();
}

// Experience, coupons, and how many parts of the experience bar (frame, cover, count) stand.
std::string progress(BrokenRun& r) {
    // Counts direct children of the screen by tag, not by picture, so a part that stays in the
    // tree without its image still counts. A part added twice would count twice and give 4 instead
    // of the expected 3.
    int parts = 0;
    for (const auto& child : r.screen().children()) {
        const int tag = child->tag();
        // The conditional takes in the whole chain of comparisons before the addition, so a child
        // adds 1 when its tag is 20, 22 or 23, and otherwise 0.
        parts += tag == 20 || tag == 22 || tag == 23 ? 1 : 0;
    }
    // The text is compared with what follows " | " in a visit's outcome, so the wording and
    // spacing here must change together with those strings.
    return engine::format("exp %d coupons %d bar %d", dm().getExp(), dm().getCouponNum(), parts);
}

constexpr engine::Vec2 kMiddle{384, 400};  // clear of every skip control

// Visit::scene holds a callable without arguments that returns a base scene pointer; this wrapper
// has exactly that shape, and the main-scene visits all share it.
std::shared_ptr<engine::Scene> gameScene() {
    return Game::scene();
}

}  // namespace

const std::vector<Visit>& visits() {
    // Built once, on the first call, and kept until the program ends, so references to the list
    // and its visits stay valid. Building it runs no screen: the scene functions, drives and facts
    // are merely stored, while played() is evaluated here from constants. The entries are
    // positional: name, scene, save, drive, asks, outcome, fact. A nullptr fact means that the
    // outcome is the list of scenes alone.
    static const std::vector<Visit> all = {
        {"Splash",
         &Splash::scene,
         {},
         [](BrokenRun& r) { r.frames(120); },
         {"AndroidHOME.png"},
         "Loading",
         nullptr},

        {"Loading",
         &Loading::scene,
         played(),
         [](BrokenRun& r) { r.frames(400); },
         {"loading/calendar_bg.jpg", "loading/loading_calendar.png", "loading/loading_bar_1.png",
          "fonts/boku2bold.ttf", "loading_txt_0.png"},
         "Title",
         nullptr},

        // An ending bookmark, then the middle of the screen.
        {"Title",
         &Title::scene,
         played(
             {{"_viewEnding", ValueArray{Value(true), Value(false), Value(false), Value(false)}}}),
         [](BrokenRun& r) {
             r.frames(30);
             // The result is ignored on purpose in drives like this one: when the picture is
             // missing tapItem returns false, nothing is pressed and the drive carries on. The
             // difference then shows in the outcome, which is why check() takes the expected text
             // for the case separately.
             r.tapItem("title/title_ed_0.png");
             r.frames(2);
             // The bookmark's request for Ending is only recorded and the title stays on screen,
             // so this second tap can still ask for Game. Together they give "Ending,Game" in that
             // order.
             r.tap({384, 512});
             r.frames(30);
         },
         {"title/title_bg_0.jpg", "title/title_tap.png", "title/title_ed_0.png",
          "bgm_se/talk_bgm_1.mp3", "bgm_se/titletap.mp3", "area.plist"},
         "Ending,Game",
         nullptr},

        {"Opening",
         &Opening::scene,
         {},
         [](BrokenRun& r) { r.tapUntilLeaving(kMiddle, 40, 3000); },
         {"opening/op_0.jpg", "opening/op_tap.png", "opening/op_1_2.png", "bgm_se/op.mp3",
          "event/_event_99.plist", "debut/debut_first_bg.png", "ed/ed_skip.png",
          "fonts/boku2bold.ttf"},
         "AreaSelect | seen",
         [](BrokenRun&) { return std::string(dm().getOpeningFlg() ? "seen" : "not seen"); }},

        // Back from a cleared area: the share sheet, then the newly offered area.
        {"AreaSelect",
         &AreaSelect::scene,
         played({{"_areaOpenState", ints({3, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
                 {"_areaSelectSnsNo", Value(0)}}),
         [](BrokenRun& r) {
             r.frames(40);
             // The share sheet has to be dealt with before the area below can be tapped; the 40
             // frames after it give the screen time to move on.
             r.tapItem("common/button_sns_t.png");
             r.frames(40);
             // The height works out as 1024 - 170 - 75 + 2 = 781. The tap goes by position because
             // it is meant for the area itself, and button_0.png then confirms it. Area 1 is saved
             // with state 1 and must end with state 2.
             r.tap({384, 1024 - 170 - 75 + 2});
             r.frames(15);
             r.tapItem("button_0.png");
             r.frames(5);
         },
         {"select/select_bg.jpg", "select/select_sns_bg.png", "select/select_icon_00.png",
          "common/button_sns_t.png", "area.plist", "fonts/boku2bold.ttf"},
         "Game | area 1 state 2",
         [](BrokenRun&) { return engine::format("area 1 state %d", dm().getAreaOpenState(1)); }},

        {"Game menu",
         &gameScene,
         played(),
         [](BrokenRun& r) {
             r.frames(40);
             // The three buttons each ask for another scene, yet the main scene stays, so one
             // visit can press them all. Their order here fixes the order
             // "Title,Setting,Collection" in the outcome.
             r.tapItem("common/main_system_home.png");
             r.frames(2);
             r.tapItem("common/main_system_set.png");
             r.frames(2);
             r.tapItem("common/main_collection.png");
             r.frames(30);
         },
         {"bg/bg_00.jpg", "bg/bg_user.png", "common/main_bar_window.png", "common/main_bar_0.png",
          "main/main_bar_number.png", "esa/area_00_0.png", "esa/area_00_1.png", "esa/area_00_2.png",
          "bg_cha_00_0.png", "main_system_wall.png", "common/main_system_home.png",
          "bgm_se/main.mp3", "bgm_se/btn.mp3", "fonts/boku2bold.ttf", "area.plist"},
         "Title,Setting,Collection",
         nullptr},

        // A tap on a temptation, then an item: five seconds of fever.
        {"Game item",
         &gameScene,
         played(),
         [](BrokenRun& r) {
             r.frames(40);
             // This tap earns the 1 experience point in the outcome. The item used below costs one
             // coupon, taking the saved 2 down to 1.
             r.tapTemptation();
             r.frames(30);
             r.tapItem("common/main_system_item.png");
             r.frames(15);
             r.tapItem("button_0.png");
             // Frame time and the wall clock move on together, 60 frames of 1/60 s to one clock
             // second. Six rounds therefore pass the five seconds of fever on both, and the bar is
             // counted after the fever is over.
             for (int s = 0; s < 6; ++s) {
                 r.frames(60);
                 r.advanceClock(1);
             }
             r.frames(2);
         },
         {"main/particle_texture_esa.plist", "main/particle_texture_fever.plist",
          "common/main_system_item.png", "common/main_system_item_badge.png", "bgm_se/esatap.mp3",
          "bgm_se/recollection1.mp3"},
         " | exp 1 coupons 1 bar 3",
         progress},

        // The rare visitor, its share window and a share.
        {"Game visitor",
         &gameScene,
         played({{"_lastRareSpawnTime", Value(kStart - 4000)}}),
         [](BrokenRun& r) {
             r.frames(40);
             // The visitor is there because this visit saves its last appearance as 4000 s ago
             // instead of the default 10 s. The share button belongs to the window that this tap
             // opens, so the order matters.
             r.tapVisitor();
             r.frames(15);
             r.tapItem("common/button_sns_t.png");
             r.frames(30);
         },
         {"rare_0.png", "common/window_sen.png", "common/button_sns_t.png"},
         " | shared 1",
         [](BrokenRun& r) {
             // Counts the calls recorded by the host, so a window that opens without its share
             // button being pressed gives "shared 0".
             return engine::format("shared %zu",
                                   r.host().callsTo("openTweetDialogCallback").size());
         }},

        // The review offer from level two.
        {"Game review",
         &gameScene,
         played({{"_lv", Value(2)}}),
         [](BrokenRun& r) {
             r.frames(40);
             r.tapItem("common/main_system_r.png");
             r.frames(15);
             // Accepting the offer is what raises the coupons from the saved 2 to 7; experience
             // stays at 0 because no temptation is tapped.
             r.tapItem("button_0.png");
             r.frames(30);
         },
         {"common/main_system_r.png", "window_waku.png"},
         " | exp 0 coupons 7 bar 3",
         progress},

        // A first launch: the whole tutorial.
        {"Game tutorial",
         &gameScene,
         {},
         [](BrokenRun& r) {
             r.frames(2);
             // Each round answers what the screen shows at that moment: a window gets its button
             // pressed, otherwise a temptation is tapped. The loop needs no script of the steps,
             // but 14 rounds must be enough to reach state 7; a tutorial with more steps needs
             // more rounds.
             for (int round = 0; round < 14; ++round) {
                 if (r.screen().childByTag<Modal>(tags::kWindow) != nullptr) {
                     r.tapItem("button_0.png");
                 } else {
                     r.tapTemptation();
                 }
                 r.frames(25);
             }
         },
         {"esa/area_00_0.png", "button_0.png", "fonts/boku2bold.ttf"},
         " | tutorial 7 coupons 1",
         [](BrokenRun&) {
             return engine::format("tutorial %d coupons %d", dm().getTutorialState(),
                                   dm().getCouponNum());
         }},

        // A full bar: the area is cleared as the scene is built.
        {"Game debut",
         &gameScene,
         played({{"_exp", Value(25)}}),
         [](BrokenRun& r) { r.frames(90); },
         {"bg/bg_00.jpg"},
         "Calendar | area 0 state 3",
         [](BrokenRun&) { return engine::format("area 0 state %d", dm().getAreaOpenState(0)); }},

        {"Setting",
         &Setting::scene,
         played(),
         [](BrokenRun& r) {
             r.frames(10);
             // Three rows, 70 apart. The second tap works the row again in whatever state the
             // first one left it.
             for (float y : {762.0f, 692.0f, 622.0f}) {
                 r.tap({384, y});
                 r.frames(5);
                 r.tap({384, y});
                 r.frames(5);
             }
             r.tapItem("window_x.png");
             r.frames(2);
             // Back is a key, not a touch, so it goes to the shared scene runner directly. The
             // close button and this key each ask for Game, hence "Game,Game".
             engine::SceneRunner::shared().keyReleased(engine::KeyCode::kBack);
             r.frames(2);
         },
         {"select/select_bg.jpg", "setting/setting_title.png", "setting/setting_on.png",
          "setting/setting_push.png", "window_x.png", "bgm_se/btn.mp3"},
         "Game,Game",
         nullptr},

        // The opening's card on a later lap: its page, a share, its replay, back and home.
        {"Collection",
         &Collection::scene,
         played({{"_round", Value(1)}}),
         [](BrokenRun& r) {
             r.frames(10);
             r.tapItem("collection/collection_icon_99.png");
             r.frames(5);
             r.tapItem("collection/collection_sns_t.png");
             r.frames(2);
             // The replay is waited for only if its button was found and tapped; without that
             // picture the drive goes straight on to the way back.
             if (r.tapItem("collection/collection_movie.png")) {
                 // f grows by 30 to match the 30 frames run in the body, so the replay gets at
                 // most 1500 frames, or 50 taps. The loop ends sooner once no child tagged kWindow
                 // is left, and the limit keeps a replay that never closes from hanging the test.
                 for (int f = 0; f < 1500 && r.screen().childByTag(tags::kWindow); f += 30) {
                     r.tap(kMiddle);
                     r.frames(30);
                 }
             }
             // The same picture serves twice: the first press goes back from the card's page to
             // the list, the second leaves the list for Game. That is why the outcome names a
             // single scene.
             r.tapItem("button_1.png");
             r.frames(5);
             r.tapItem("button_1.png");
             r.frames(5);
         },
         {"loading/calendar_bg.jpg", "collection/collection_title.png",
          "collection/collection_icon_99.png", "event/_event_99.plist", "collection.plist",
          "button_1.png"},
         "Game",
         nullptr},

        {"Calendar",
         &Calendar::scene,
         played(),
         [](BrokenRun& r) { r.frames(500); },
         {"loading/calendar_bg.jpg", "debut/calendar_00.png", "debut/calendar_05.png",
          "talk_tap_0.png", "fonts/boku2bold.ttf"},
         "Debut",
         nullptr},

        {"Debut",
         &Debut::scene,
         played(),
         [](BrokenRun& r) { r.frames(150); },
         {"debut/debut_first_bg.png", "debut/debut_first_girl_00.png", "bgm_se/debut_0.mp3",
          "ed/ed_skip.png"},
         "Debut2",
         nullptr},

        {"Debut2",
         &Debut2::scene,
         played(),
         [](BrokenRun& r) { r.tapUntilLeaving(kMiddle, 30, 3000); },
         {"event/_event_00.plist", "debut/story_bg_00.jpg", "bgm_se/talk_bgm_0.mp3",
          "voice/ev00_0.mp3", "fonts/boku2bold.ttf"},
         "TimeLeap",
         nullptr},

        {"TimeLeap",
         &TimeLeap::scene,
         played(),
         [](BrokenRun& r) { r.frames(1100); },
         {"loading/calendar_bg.jpg", "loading/loading_calendar.png", "bgm_se/main.mp3",
          "fonts/boku2bold.ttf"},
         "AreaSelect",
         nullptr},

        // Ending 0 reached in play, through to its last tap.
        {"Ending",
         &Ending::scene,
         played(),
         [](BrokenRun& r) { r.tapUntilLeaving(kMiddle, 30, 5000); },
         {"event/_event_09_0.plist", "event/_ed_00_0.plist", "ed/ed_0.jpg", "ed/ed_t_0.png",
          "ed/endtap.png", "debut/calendar_05.png", "bgm_se/end.mp3", "voice/ed00_0.mp3"},
         "Title | lap 1",
         [](BrokenRun&) { return engine::format("lap %d", dm().getRound()); }},
    };
    return all;
}

}  // namespace broken_test
