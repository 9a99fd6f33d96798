/*
 * Plays the main scene frame by frame and compares the node tree, the play data, the written save
 * and the recorded host and audio calls with the rules of the game. Data loaded before start()
 * decides what the scene builds; with nothing loaded the tutorial runs from zero. Two kinds of
 * time run apart: frames() moves actions and frame timers but leaves the wall clock still, while
 * spawns, the rare visitor and the fever flag follow the clock, moved by tick() or
 * clock->advance(). The side menus need 30 frames to appear, hence the recurring frames(31); a
 * window is given 12 frames to open and 18 to close.
 */
#include "play/Game.h"

#include <algorithm>
#include <limits>

#include "engine/scene/CharMapLabel.h"
#include "engine/scene/ColorLayer.h"
#include "engine/scene/GridNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/ProgressBar.h"
#include "engine/scene/Sprite.h"
#include "play/PlayScenes.h"
#include "play/RareMob.h"
#include "play/kit/Tags.h"
#include "promo/QumoAdManager.h"
#include "tests/play/GameFixture.h"

using namespace engine;
using play_test::GameTest;
using play_test::ints;
using play_test::kStart;

// Everything here is read straight after start(), before a frame has been stepped, so it must come
// from building the scene and not from its first update. No save is loaded, so the area is number
// 0 and the lap is the first.
TEST_F(GameTest, BuildsTheSceneWithItsWorldPicturesAndBar) {
    start();
    PhysicsWorld* world = ScenePhysicsWorld::of(runner().runningScene());
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->gravity(), (Vec2{0, 0}));
    EXPECT_FLOAT_EQ(world->speed(), 6.0f);
    EXPECT_EQ(audio->currentMusic(), "bgm_se/main.mp3");
    EXPECT_EQ(host->textsPassedTo("CCGATrackerSendView"), std::vector<std::string>{"main"});

    ASSERT_NE(game->childByTag(tags::kBackground), nullptr);
    EXPECT_EQ(game->childByTag(tags::kBackground)->position(), (Vec2{384, 512}));
    ASSERT_NE(game->childByTag(tags::kChara), nullptr);
    EXPECT_EQ(game->childByTag(tags::kChara)->position(), (Vec2{389, 762}));
    ASSERT_NE(game->childByTag(tags::kUser), nullptr);
    EXPECT_EQ(game->childByTag(tags::kUser)->anchor(), (Vec2{1, 0}));
    Node* obstacle = game->childByTag(tags::kObstacle);
    ASSERT_NE(obstacle, nullptr);
    // The obstacle is invisible but still has a physics body: temptations bump into something the
    // player never sees.
    EXPECT_EQ(obstacle->opacity(), 0);
    EXPECT_NE(NodePhysicsBody::bodyOf(*obstacle), nullptr);
    EXPECT_EQ(game->childByTag(tags::kHeaderStrip)->opacity(), 150);
    EXPECT_EQ(game->childByTag<Label>(tags::kAreaName)->text(), dm().getAreaName(0));

    auto* bar = game->childByTag<ProgressBar>(tags::kExpBar);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->type(), ProgressBarType::Bar);
    // The bar counts what is left and not what was gained, so a new area starts full at 25/25 and
    // drains with the taps.
    EXPECT_FLOAT_EQ(bar->percentage(), 100);
    EXPECT_EQ(bar->position(), (Vec2{384, 892}));
    EXPECT_EQ(game->childByTag<CharMapLabel>(tags::kExpCount)->text(), "25/25");
    EXPECT_EQ(game->childByTag(tags::kLapBadge), nullptr);  // first lap: no badge
}

// Walks the tutorial state through 1, 2, 4, 6 and 7 as seen from outside; 3 and 5 pass between two
// checks. The two windows in the middle must be closed by their OK button, and the six temptations
// between them must all be tapped, before the state moves on.
TEST_F(GameTest, TutorialRunsFromZeroToSevenAndSavesFirstWithOneCoupon) {
    start();
    runner().stepFrame();
    EXPECT_EQ(dm().getTutorialState(), 1);
    ASSERT_NE(window(), nullptr);
    ASSERT_EQ(mobCount(), 6);
    std::vector<int> types;
    for (Mob* mob : mobs()) {
        types.push_back(mob->getType());
        EXPECT_NE(NodePhysicsBody::bodyOf(*mob), nullptr);
    }
    // Two of each of the three kinds, in slot order.
    EXPECT_EQ(types, (std::vector<int>{0, 0, 1, 1, 2, 2}));
    EXPECT_EQ(game->childByTag(tags::kHomeMenu), nullptr);  // no menu during the tutorial
    // With the frame above this makes 31, enough for the menus to appear in a normal game, so
    // their absence is due to the tutorial and not to looking too early.
    frames(30);
    EXPECT_EQ(game->childByTag(tags::kHomeMenu), nullptr);
    EXPECT_FALSE(game->childByTag(tags::kCouponBadge)->visible());

    tapOk();
    tapOk();  // a second press while it closes changes nothing
    frames(18);
    EXPECT_EQ(dm().getTutorialState(), 2);
    EXPECT_EQ(window(), nullptr);

    int taps = 0;
    // One touchable temptation is tapped per pass, and the list is fetched again after three
    // frames because tapped ones shrink away and leave the tree. The bound of 30 ends the loop if
    // taps have no effect.
    while (!mobs().empty() && taps < 30) {
        for (Mob* mob : mobs()) {
            if (mob->touchable()) {
                tapMob(*mob);
                ++taps;
                break;
            }
        }
        frames(3);
    }
    // Exactly one tap per temptation: a tapped one is still a child while it shrinks, but it is no
    // longer touchable, so the loop never picks it twice.
    EXPECT_EQ(taps, 6);
    // Tutorial taps count towards the area like others: 25 - 6 = 19 left.
    EXPECT_EQ(dm().getFormatExpNum(), "19/25");
    frames(15);
    EXPECT_EQ(dm().getTutorialState(), 4);  // 2 -> 3 -> window B
    ASSERT_NE(window(), nullptr);
    // Nothing reaches the disk while the tutorial runs; the first save is written together with
    // its coupon further down.
    EXPECT_FALSE(saveExists());
    EXPECT_TRUE(dm().getMobNums().empty());

    tapOk();
    frames(18);
    // One frame more than the closing takes, so that the scene's update sees the closed window and
    // goes on to the next state.
    runner().stepFrame();
    EXPECT_EQ(dm().getTutorialState(), 6);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(host->textsPassedTo("CCGATrackerSendView").back(), "tutorialend");
    EXPECT_EQ(dm().getCouponNum(), 1);
    EXPECT_NE(game->childByTag(tags::kHomeMenu), nullptr);
    EXPECT_NE(game->childByTag(tags::kGalleryMenu), nullptr);
    EXPECT_TRUE(game->childByTag(tags::kCouponBadge)->visible());
    EXPECT_EQ(game->childByTag<Label>(tags::kCouponCount)->text(), "1");
    const ValueMap saved = readSave();
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.at("_tutorialState").asInt(), 6);
    EXPECT_EQ(saved.at("_couponNum").asInt(), 1);
    // The visitor's hour starts at the end of the tutorial. The value is still kStart because the
    // frames stepped so far have not moved the wall clock.
    EXPECT_EQ(saved.at("_lastRareSpawnTime").asInt(), kStart);

    frames(12);  // let the last window pop up
    tapOk();
    frames(18);
    EXPECT_EQ(dm().getTutorialState(), 7);
    EXPECT_EQ(window(), nullptr);
}

// The last spawn time is saved as kStart, so the count of nine seconds begins exactly at the start
// and the scene opens empty.
TEST_F(GameTest, SpawnsEveryNineSecondsUpToTenThenRenewsTheOldest) {
    loadSave({{"_lastSpawnTime", Value(kStart)}});
    start();
    runner().stepFrame();
    EXPECT_EQ(mobCount(), 0);
    // In round i the clock reaches 9 * i - 1 seconds and then 9 * i. For i = 1 that is nothing at
    // 8 s and one temptation with tag 4 at 9 s; for i = 10 the last slot, tag 13, fills at 90 s.
    for (int i = 1; i <= 10; ++i) {
        tick(8);
        EXPECT_EQ(mobCount(), i - 1);
        tick(1);
        EXPECT_EQ(mobCount(), i) << "after " << i * 9 << " s";
        EXPECT_EQ(game->childByTag(3 + i), mobs().back()) << "lowest free slot";
    }
    EXPECT_EQ(dm().getCurrentMobNum(), 10);
    // Read before the renewal, which takes this entry out of the list.
    const int oldest = dm().getMobNums().front();

    tick(9);  // full: nothing new, nothing renewed yet
    EXPECT_EQ(mobCount(), 10);
    EXPECT_EQ(dm().getCurrentMobNum(), 10);
    tick(1);  // 10 s after the last spawn the oldest kind fades out
    // The data drops the temptation at once, while its node stays in the tree until the fade ends.
    // That is why the node count is not checked again until 61 frames later.
    EXPECT_EQ(dm().getCurrentMobNum(), 9);
    Mob* fading = nullptr;
    // Slots were filled in order, so the oldest temptation sits in the lowest slot. Taking the
    // first moving one of the right kind finds it even when later ones share that kind.
    for (Mob* mob : mobs()) {
        if (mob->runningActionCount() > 0 && mob->getType() == oldest && !fading) {
            fading = mob;
        }
    }
    ASSERT_NE(fading, nullptr);
    // The tag is copied now because the node is destroyed during the frames below and the pointer
    // must not be used after them.
    const int freed = fading->tag();
    frames(61);
    EXPECT_EQ(mobCount(), 9);
    EXPECT_EQ(game->childByTag(freed), nullptr);
    // The spawn that follows the renewal has to reuse the freed tag, which is the lowest free slot
    // and here the only one.
    tick(9);
    EXPECT_EQ(mobCount(), 10);
    EXPECT_NE(game->childByTag(freed), nullptr);
}

// One temptation of kind 1 is loaded and no clock time passes, so nothing spawns beside it and
// what moves it is its own drift.
TEST_F(GameTest, TemptationsDriftRoundAfterRoundInsideTheirArea) {
    loadSave({{"_lastSpawnTime", Value(kStart)}, {"_mobNums", Value(ints({1}))}});
    start();
    runner().stepFrame();
    ASSERT_EQ(mobCount(), 1);
    Mob& mob = *mobs().front();
    // The position is the middle of the picture, so keeping it half a width from both sides keeps
    // the whole picture within the 768 points.
    const float halfWidth = mob.contentSize().width / 2;
    // A round is a wait of at most 9 s and 9 s of gliding: every 18 s the temptation moved.
    for (int window = 0; window < 10; ++window) {
        const engine::Vec2 before = mob.position();
        bool moved = false;
        for (int second = 0; second < 18; ++second) {
            frames(60);
            const engine::Vec2 at = mob.position();
            // The place is compared once a second and not just at the end of the 18 seconds, so a
            // glide that leads back near its start still counts as movement.
            moved = moved || !(at == before);
            EXPECT_GE(at.x, halfWidth);
            EXPECT_LE(at.x, 768 - halfWidth);
            EXPECT_GE(at.y, 200);
            EXPECT_LE(at.y, 1024 - 400);
        }
        EXPECT_TRUE(moved) << "round " << window;
    }
}

// The time away is worth one temptation per full nine seconds: 89 s gives 9, 90 s gives 10, and
// 10000 s would give 1111 but stops at the ten slots. The saved temptation counts towards that
// number instead of being added to it, so 89 s ends with 9 and not 10.
TEST_F(GameTest, TopsUpForTheTimeAway) {
    struct Case {
        int away;
        int expected;
    };
    for (const Case c : {Case{0, 0}, Case{8, 0}, Case{89, 9}, Case{90, 10}, Case{10000, 10}}) {
        SCOPED_TRACE(c.away);
        relaunch();
        loadSave({{"_lastSpawnTime", Value(kStart - c.away)}, {"_mobNums", ints({2})}});
        start();
        // With 0 or 8 seconds away nothing is earned, yet the saved temptation is still put back,
        // so the lowest possible count is 1.
        EXPECT_EQ(mobCount(), std::max(1, c.expected));
        EXPECT_EQ(mobs().front()->getType(), 2);  // the saved one first, in slot 4
        EXPECT_EQ(game->childByTag<Mob>(tags::kFirstSlot)->getType(), 2);
        // The scene must end before the next round relaunches and loads other data, since it works
        // on that same data. From here on the game pointer is stale until start() sets it again.
        runner().endScenes();
    }
}

TEST_F(GameTest, ReturningFromTheBackgroundFillsOnlyTheFirstSlots) {
    loadSave({{"_lastSpawnTime", Value(kStart)}});
    start();
    runner().stepFrame();
    clock->advance(45);  // five spawns' worth
    // The flag tells the scene that the app has come back. The next update does the top-up and
    // clears it, so one return is paid out once.
    dm().setForgroundFlg(true);
    runner().stepFrame();
    EXPECT_FALSE(dm().getForgroundFlg());
    // Five from the top-up in slots 4..8, and the frame's own spawn in the next slot.
    EXPECT_EQ(mobCount(), 6);
    for (int tag = 4; tag <= 9; ++tag) {
        EXPECT_NE(game->childByTag(tag), nullptr) << tag;
    }
}

// Follows one fever from the coupon to the last frame of its flash. Frames are counted from the
// tap that uses the item; taps themselves step no frame, so the sums further down are exact.
TEST_F(GameTest, AFeverFromTheItemWindowFillsFreeSlotsFrameByFrame) {
    loadSave({{"_lastSpawnTime", Value(kStart)}, {"_couponNum", Value(2)}});
    start();
    frames(31);
    const Vec2 itemButton{768 - 60, 1024 - 350};
    runner().tap(itemButton);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->getChildLayer()->childByTag<Label>(1)->text(), "2");
    frames(12);
    // The button hangs from its top middle, so the helper taps half its height below y = 417.
    tapFrameButton("button_0.png", {0.5f, 1}, {384, 512 - 95});
    EXPECT_EQ(dm().getCouponNum(), 1);
    EXPECT_TRUE(dm().getFeverFlg());
    EXPECT_TRUE(played("bgm_se/recollection1.mp3"));
    // During a fever the plain background sprite is replaced by a grid node under the same tag.
    // The dynamic type is therefore the way to tell the two apart.
    EXPECT_NE(dynamic_cast<GridNode*>(game->childByTag(tags::kBackground)), nullptr);
    // The fever's burst is a child of the running scene and not of the game layer, unlike the
    // burst of a tap.
    EXPECT_NE(runner().runningScene()->childByTag(tags::kBurst), nullptr);
    EXPECT_NE(game->childByTag(tags::kFeverFlash), nullptr);
    EXPECT_EQ(game->childByTag<Label>(tags::kCouponCount)->text(), "1");

    // A fever adds one temptation per frame without waiting for the clock. The eleventh frame
    // finds no free slot and must add none.
    for (int i = 1; i <= 10; ++i) {
        runner().stepFrame();
        EXPECT_EQ(mobCount(), i);
    }
    runner().stepFrame();
    EXPECT_EQ(mobCount(), 10);
    // Now 10 + 1 + 30 = 41 frames have passed since the item was used, which the wait for the
    // flash takes off its 299.
    frames(30);
    EXPECT_EQ(window(), nullptr);
    // The same button opened the window before the fever, so the unchanged number of sounds shows
    // that the press is refused outright and not merely answered with an error.
    const size_t effectsBefore = effects().size();
    runner().tap(itemButton);  // ignored without sound
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(effects().size(), effectsBefore);

    // The flash peaks as the plain background comes back at 5 s (frame 300).
    frames(299 - 41);
    // Frame 299, one before the change: the grid is still there and the flash has not reached full
    // opacity. Checking both sides of frame 300 pins the moment to a single frame.
    EXPECT_NE(dynamic_cast<GridNode*>(game->childByTag(tags::kBackground)), nullptr);
    EXPECT_LT(game->childByTag(tags::kFeverFlash)->opacity(), 255);
    runner().stepFrame();
    EXPECT_NE(dynamic_cast<Sprite*>(game->childByTag(tags::kBackground)), nullptr);
    EXPECT_EQ(game->childByTag(tags::kFeverFlash)->opacity(), 255);
    // The flash fades out from full opacity and removes itself, and the burst on the scene has
    // gone by then too.
    frames(31);
    EXPECT_EQ(game->childByTag(tags::kFeverFlash), nullptr);
    EXPECT_EQ(runner().runningScene()->childByTag(tags::kBurst), nullptr);
}

// The fever flag follows the clock but its pictures follow frames, so a second fever can begin
// while those of the first are still up. The second must replace them: leftovers would give
// doubled nodes and a flash in the middle of the new fever.
TEST_F(GameTest, ANewFeverAfterTheClockPassedTheOldOneShowsOneFlash) {
    loadSave({{"_lastSpawnTime", Value(kStart)}, {"_couponNum", Value(2)}});
    start();
    frames(31);
    auto useItem = [this] {
        runner().tap({768 - 60, 1024 - 350});
        frames(12);
        tapFrameButton("button_0.png", {0.5f, 1}, {384, 512 - 95});
    };
    // childByTag() hands back one node and would hide a duplicate, so the direct children with the
    // tag are counted.
    auto count = [](const Node& parent, int tag) {
        return std::count_if(parent.children().begin(), parent.children().end(),
                             [tag](const auto& child) { return child->tag() == tag; });
    };
    useItem();
    ASSERT_TRUE(dm().getFeverFlg());
    frames(60);
    // The wall clock runs ahead of the frames (a slow device, a changed clock): the fever is
    // over by the clock while its flash is still waiting.
    clock->advance(5);
    // The item button ignores presses during a fever, so the second use below depends on the flag
    // being down.
    ASSERT_FALSE(dm().getFeverFlg());
    useItem();
    // Both coupons are spent, which proves that the second use was accepted.
    ASSERT_EQ(dm().getCouponNum(), 0);
    EXPECT_EQ(count(*game, 38), 1);
    EXPECT_EQ(count(*game, 0), 1);
    EXPECT_EQ(count(*runner().runningScene(), 142), 1);
    // The new fever runs its full five seconds and ends in one flash.
    frames(299);
    // The second fever began 60 + 12 = 72 frames after the first, whose own end would have come
    // 228 frames into this wait. The grid still being there at 299 shows that the old ending was
    // cancelled.
    EXPECT_NE(dynamic_cast<GridNode*>(game->childByTag(tags::kBackground)), nullptr);
    frames(1);
    EXPECT_NE(dynamic_cast<Sprite*>(game->childByTag(tags::kBackground)), nullptr);
    EXPECT_EQ(game->childByTag(tags::kFeverFlash)->opacity(), 255);
    frames(31);
    EXPECT_EQ(count(*game, 38), 0);
}

// The refusal has to leave the window open and the fever off; it answers with a sound and an
// animation of the count alone. The empty text and the hidden badge are how a count of zero looks
// in the scene.
TEST_F(GameTest, UsingAnItemWithoutCouponsShakesTheRedCount) {
    loadSave({{"_lastSpawnTime", Value(kStart)}});
    start();
    frames(31);
    EXPECT_FALSE(game->childByTag(tags::kCouponBadge)->visible());
    EXPECT_EQ(game->childByTag<Label>(tags::kCouponCount)->text(), "");
    runner().tap({768 - 60, 1024 - 350});
    frames(12);
    tapFrameButton("button_0.png", {0.5f, 1}, {384, 512 - 95});
    EXPECT_TRUE(played("bgm_se/error.mp3"));
    auto* count = window()->getChildLayer()->childByTag<Label>(1);
    EXPECT_EQ(count->color(), (Color3B{255, 0, 0}));
    // Six frames in, the label is at its largest; 18 frames later the animation is over and must
    // have put the normal colour back, so that the next refusal can be seen again.
    frames(6);
    EXPECT_NEAR(count->scaleY(), 1.2f, 1e-4);
    frames(18);
    EXPECT_EQ(count->color(), (Color3B{73, 53, 40}));
    EXPECT_NE(window(), nullptr);
    EXPECT_FALSE(dm().getFeverFlg());

    // The cross hangs from its top right corner at (659, 712), so the tap goes half a width to the
    // left and half a height down. Closing this window also brings up the full-screen advert.
    tapFrameButton("window_x.png", {1, 1}, {384 + 275, 512 + 200});
    EXPECT_EQ(host->callsTo("showAdmobInterstitial").size(), 1u);
    EXPECT_EQ(effects().back(), "bgm_se/btn.mp3");
    frames(18);
    EXPECT_EQ(window(), nullptr);
}

// The advert timer counts frame time, while the fever in its way ends by the clock. The test uses
// that split to keep a fever running for as many frames as it needs.
TEST_F(GameTest, TheInterstitialComesEvery120SecondsUnlessAFeverRuns) {
    loadSave({{"_lastSpawnTime", Value(kStart)}});
    start();
    // 7195 frames are five short of 120 s; the ten after them pass the mark by about five, so the
    // restarted timer reads less than 0.1 s.
    frames(120 * 60 - 5);
    EXPECT_TRUE(host->callsTo("showAdmobInterstitial").empty());
    frames(10);
    EXPECT_EQ(host->callsTo("showAdmobInterstitial").size(), 1u);
    EXPECT_LT(game->advertTimer(), 0.2f);

    frames(100 * 60);
    game->startFever();
    // 100 s and 21 s on top of that remainder make about 121 s. The advert fell due at 120 s
    // during the fever, was dropped, and the timer started over, so it now reads about 1 s. The
    // fever still runs because the clock has not moved.
    frames(21 * 60);
    EXPECT_EQ(host->callsTo("showAdmobInterstitial").size(), 1u);  // skipped, not postponed
    EXPECT_GT(game->advertTimer(), 0.5f);
    EXPECT_LT(game->advertTimer(), 1.5f);
    clock->advance(5);  // the fever is over
    // About 1 s plus 118 s leaves the timer just short of 120, and two seconds more take it over.
    // A skipped advert thus costs a whole new round.
    frames(118 * 60);
    EXPECT_EQ(host->callsTo("showAdmobInterstitial").size(), 1u);
    frames(2 * 60);
    EXPECT_EQ(host->callsTo("showAdmobInterstitial").size(), 2u);
}

// The visitor needs more than an hour since the last one: at 3600 s there is none, at 3601 s it is
// there.
TEST_F(GameTest, TheRareVisitorComesAfterAnHourWalksElevenStepsAndLeaves) {
    loadSave({{"_lastSpawnTime", Value(kStart)}, {"_lastRareSpawnTime", Value(kStart)}});
    start();
    tick(3600);
    EXPECT_EQ(game->childByTag(tags::kRareVisitor), nullptr);
    tick(1);
    auto* rare = game->childByTag<RareMob>(tags::kRareVisitor);
    ASSERT_NE(rare, nullptr);
    EXPECT_FLOAT_EQ(NodePhysicsBody::bodyOf(*rare)->mass(), 5);
    // A weak pointer tells when the visitor has been destroyed without keeping it alive itself.
    std::weak_ptr<Node> handle = rare->shared_from_this();
    int steps = rare->stepCount();
    EXPECT_EQ(steps, 1);
    double seconds = 0;
    // The step count is read before the frame is stepped, because the visitor may be destroyed in
    // that frame. The last value read is then its final one. The limit of 120 s ends the loop if
    // it never leaves.
    while (!handle.expired() && seconds < 120) {
        auto* walking = static_cast<RareMob*>(handle.lock().get());
        steps = walking->stepCount();
        runner().stepFrame();
        seconds += 1.0 / 60;
    }
    EXPECT_TRUE(handle.expired());
    EXPECT_EQ(steps, 11);
    EXPECT_GT(seconds, 11 * 2.2);  // at least 1 s of waiting and 1.2 s of walking per step
    EXPECT_EQ(game->childByTag(tags::kRareVisitor), nullptr);
    // The visit has renewed the saved time, so the hour runs again from this appearance and 100 s
    // later nobody comes.
    tick(100);
    EXPECT_EQ(game->childByTag(tags::kRareVisitor), nullptr);  // not again within the hour
}

// The saved time lies 3601 s back, so the visitor comes with the first frame.
TEST_F(GameTest, TappingTheVisitorOpensTheShareWindowAndASharedPostGivesACoupon) {
    loadSave({{"_lastSpawnTime", Value(kStart)}, {"_lastRareSpawnTime", Value(kStart - 3601)}});
    start();
    runner().stepFrame();
    auto* rare = game->childByTag<RareMob>(tags::kRareVisitor);
    ASSERT_NE(rare, nullptr);
    // The visitor walks in from the side, so the tap waits until it stands at least 100 points
    // inside both edges.
    while (rare->position().x < 100 || rare->position().x > 668) {
        runner().stepFrame();
    }
    runner().tap(rare->position());
    EXPECT_FALSE(rare->touchable());
    const auto played = effects();
    ASSERT_FALSE(played.empty());
    // A rfind() from position 0 that returns 0 means the name begins with this text; which of the
    // visitor's voices was played is left open.
    EXPECT_EQ(played.back().rfind("voice/rare_v_", 0), 0u);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->getChildLayer()->children().size(), 10u);  // no video variant
    frames(12);

    // Pressing the button merely opens the host's dialog. The coupon has to wait for
    // callbackShare(), the host's report that the post was made, and is saved at once.
    runner().tap({384 - 140, 512 - 125});
    EXPECT_EQ(host->textsPassedTo("CCGATrackerSendView").back(), "maintwitter");
    ASSERT_EQ(host->callsTo("openTweetDialogCallback").size(), 1u);
    const auto args = host->textsPassedTo("openTweetDialogCallback");
    EXPECT_NE(args.at(1).find("/share/"), std::string::npos);
    EXPECT_EQ(dm().getCouponNum(), 0);
    callbackShare();
    EXPECT_EQ(dm().getCouponNum(), 1);
    EXPECT_EQ(readSave().at("_couponNum").asInt(), 1);
    EXPECT_EQ(game->childByTag<Label>(tags::kCouponCount)->text(), "1");
    frames(18);
    EXPECT_EQ(window(), nullptr);
    frames(61);
    EXPECT_EQ(game->childByTag(tags::kRareVisitor), nullptr);
}

// The host may report back when the screen is long gone, so the coupon must go to the play data
// without passing through the scene. After endScenes() the test itself no longer touches the game
// pointer either.
TEST_F(GameTest, AShareCompletedAfterTheSceneHasGoneStillGivesTheCoupon) {
    loadSave({{"_lastSpawnTime", Value(kStart)}});
    start();
    game->shareLine();
    EXPECT_EQ(host->callsTo("openLineDialogCallback").size(), 1u);
    runner().endScenes();
    callbackShare();
    EXPECT_EQ(dm().getCouponNum(), 1);
}

// The offer needs a network connection and either level 2 or a finished lap: level 0 in the second
// lap has it, level 1 in the first does not, and level 2 without a network does not.
TEST_F(GameTest, TheReviewButtonComesFromLevelTwoOrTheSecondLapAndGivesFiveCouponsOnce) {
    struct Case {
        int lv;
        int round;
        bool network;
        bool shown;
    };
    for (const Case c : {Case{1, 0, true, false}, Case{2, 0, true, true}, Case{0, 1, true, true},
                         Case{2, 0, false, false}}) {
        SCOPED_TRACE(testing::Message() << "lv " << c.lv << " round " << c.round);
        relaunch();
        host->networkConnected = c.network;
        loadSave(
            {{"_lastSpawnTime", Value(kStart)}, {"_lv", Value(c.lv)}, {"_round", Value(c.round)}});
        start();
        // Looks one frame before and one after the 30th, so the offer appears together with the
        // other buttons and not earlier.
        frames(29);
        EXPECT_EQ(game->childByTag(tags::kReviewMenu), nullptr);
        frames(2);
        EXPECT_EQ(game->childByTag(tags::kReviewMenu) != nullptr, c.shown);
        runner().endScenes();
    }

    relaunch();
    host->networkConnected = true;
    loadSave({{"_lastSpawnTime", Value(kStart)}, {"_lv", Value(2)}, {"_couponNum", Value(6)}});
    start();
    frames(31);
    Node* button = game->childByTag(tags::kReviewMenu);
    ASSERT_NE(button, nullptr);
    const Size s = button->children().front()->contentSize();
    // The button hangs from its top right corner at (768, 649); half its size inwards from there
    // is its middle.
    runner().tap({768 - s.width / 2, 1024 - 375 - s.height / 2});
    ASSERT_NE(window(), nullptr);
    frames(12);
    tapFrameButton("button_0.png", {0, 1}, {384, 512 - 95});
    // A second press while the window closes must be ignored. The coupon count cannot show this,
    // since it is already at its limit; the single showReview call below does.
    tapFrameButton("button_0.png", {0, 1}, {384, 512 - 95});
    // 6 and the gift of 5 would make 11, but the number of coupons stops at 9.
    EXPECT_EQ(dm().getCouponNum(), 9);
    EXPECT_FALSE(dm().getReviewFlg());
    EXPECT_EQ(game->childByTag(tags::kReviewMenu), nullptr);
    ASSERT_EQ(host->callsTo("showReview").size(), 1u);
    EXPECT_EQ(host->textsPassedTo("showReview"),
              std::vector<std::string>{std::string(BuildSettings::kPackageId)});
    frames(18);
    EXPECT_EQ(window(), nullptr);
    // Written and read back, so that the missing button in the new scene comes from the save and
    // not from what was left in memory.
    dm().save();
    runner().endScenes();
    dm().load();
    start();
    frames(31);
    EXPECT_EQ(game->childByTag(tags::kReviewMenu), nullptr);
}

// The bar starts with 25 - 23 = 2 left, so the first tap leaves 1 and the second clears the area.
// The first case leads to the calendar; in the second the other nine areas are already at 4, so
// clearing the last one leads to the ending.
TEST_F(GameTest, TappingUntilTheBarIsEmptyClearsTheAreaOnce) {
    struct Case {
        std::initializer_list<int> areas;
        int current;
        SceneId next;
    };
    for (const Case& c : {Case{{2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, SceneId::Calendar},
                          Case{{4, 4, 4, 4, 4, 4, 4, 4, 4, 2}, 9, SceneId::Ending}}) {
        SCOPED_TRACE(sceneName(c.next));
        relaunch();
        // The list of requests is shared by the cases, so what the one before asked for has to go
        // first.
        SceneDirectory::clearRequests();
        loadSave({{"_lastSpawnTime", Value(kStart)},
                  {"_exp", Value(23)},
                  {"_mobNums", ints({0, 1, 2})},
                  {"_areaOpenState", ints(c.areas)},
                  {"_currentArea", Value(c.current)}});
        start();
        ASSERT_EQ(mobCount(), 3);
        tapMob(*game->childByTag<Mob>(tags::kFirstSlot));
        EXPECT_EQ(game->childByTag<CharMapLabel>(tags::kExpCount)->text(), "1/25");
        EXPECT_FALSE(game->debutStarted());
        EXPECT_NE(game->childByTag(tags::kBurst), nullptr);  // the tap burst
        EXPECT_TRUE(played("bgm_se/esatap.mp3"));
        frames(2);
        tapMob(*game->childByTag<Mob>(5));
        EXPECT_TRUE(game->debutStarted());
        EXPECT_EQ(dm().getAreaOpenState(c.current), 3);
        EXPECT_EQ(dm().getAreaSelectSnsNo(), c.current);
        // Two of the three temptations are gone from the save already at the clearing tap, before
        // the fade has ended.
        EXPECT_EQ(readSave().at("_mobNums").asArray().size(), 1u);
        // The white layer carries the same tag as a window. The type asked for tells them apart:
        // window() looks for a Modal and finds none here.
        auto* white = game->childByTag<ColorLayer>(tags::kWindow);
        ASSERT_NE(white, nullptr);
        EXPECT_EQ(white->color(), (Color3B{255, 255, 255}));
        tapMob(*game->childByTag<Mob>(6));  // one tap too many
        // Clearing can be set off by a tap or by a direct call; neither may start a second fade or
        // ask for a second scene.
        game->debut();
        // The scene is asked for on the 60th frame of the fade and not again in the 120 after it.
        frames(59);
        EXPECT_TRUE(SceneDirectory::requests().empty());
        runner().stepFrame();
        ASSERT_EQ(SceneDirectory::requests().size(), 1u);
        EXPECT_EQ(SceneDirectory::requests()[0].id, c.next);
        EXPECT_EQ(SceneDirectory::requests()[0].transition.kind, SceneTransition::Kind::None);
        frames(120);
        EXPECT_EQ(SceneDirectory::requests().size(), 1u);
        runner().endScenes();
    }
}

// With 24 of 25 done a single tap starts the fade. Two coupons are loaded so that an item used by
// mistake would show up in the count.
TEST_F(GameTest, TheWhiteFadeAfterTheClearingTapTakesEveryTouch) {
    loadSave({{"_lastSpawnTime", Value(kStart)},
              {"_exp", Value(24)},
              {"_couponNum", Value(2)},
              {"_mobNums", ints({0, 1, 2})}});
    start();
    frames(31);  // the menu is up
    tapMob(*game->childByTag<Mob>(tags::kFirstSlot));
    ASSERT_TRUE(game->debutStarted());
    ASSERT_EQ(dm().getAreaOpenState(0), 3);
    // The values are noted after the clearing tap, which makes a sound and changes the data
    // itself; from here on nothing may change.
    const int exp = dm().getExp();
    const size_t effectsBefore = effects().size();
    const size_t hostCallsBefore = host->calls.size();

    // Every button of the scene, a temptation, and the bare picture.
    const Vec2 touches[] = {{768 - 60, 1024 - 350},
                            {768 - 60, 1024 - 250},
                            {768 - 120, 180},
                            {768 - 60, 1024 - 150},
                            {60, 1024 - 250},
                            mobs().front()->position(),
                            {384, 512}};
    for (const Vec2& at : touches) {
        runner().tap(at);
        frames(5);
    }
    // Layers are counted by tag because a window opened beneath the fade would have the same one
    // and childByTag() would return just one of them.
    int windows = 0;
    for (const auto& child : game->children()) {
        windows += child->tag() == 140 ? 1 : 0;
    }
    EXPECT_EQ(windows, 1);
    EXPECT_NE(game->childByTag<ColorLayer>(tags::kWindow), nullptr);
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(dm().getCouponNum(), 2);
    EXPECT_EQ(dm().getExp(), exp);
    EXPECT_EQ(effects().size(), effectsBefore);
    EXPECT_EQ(host->calls.size(), hostCallsBefore);
    EXPECT_TRUE(SceneDirectory::requests().empty());
    // Seven touches with five frames after each took 35 of the 60 frames, so 25 remain. The scene
    // change arrives on time, which shows that the touches did not restart the fade.
    frames(60 - 5 * 7);
    EXPECT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::Calendar});
}

// With 25 of 25 already saved there is nothing left to tap, so the scene has to clear the area by
// itself. That happens while it is still adding nodes, and the rest must be added all the same.
TEST_F(GameTest, ANothingMissingBarStartsTheWhiteFadeWhileBuilding) {
    loadSave({{"_lastSpawnTime", Value(kStart)}, {"_exp", Value(25)}});
    start();
    EXPECT_TRUE(game->debutStarted());
    EXPECT_NE(game->childByTag<ColorLayer>(tags::kWindow), nullptr);
    EXPECT_NE(game->childByTag(tags::kExpBar), nullptr);  // the scene still finished building
}

// The badge shows the lap count plus one. For the largest int, 2147483647, the sum no longer fits
// an int, so it has to be worked out in a wider type to read 2147483648.
TEST_F(GameTest, TheSecondLapShowsItsBadge) {
    struct Case {
        int round;
        const char* text;
    };
    // The lap count stops at the largest int; the badge still names the lap after it.
    for (const Case& c :
         {Case{1, "#2周目"}, Case{std::numeric_limits<int>::max(), "#2147483648周目"}}) {
        SCOPED_TRACE(c.round);
        relaunch();
        loadSave({{"_lastSpawnTime", Value(kStart)}, {"_round", Value(c.round)}});
        start();
        Node* badge = game->childByTag(tags::kLapBadge);
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->position(), (Vec2{768 - 50, 1024 - 80}));
        ASSERT_EQ(badge->children().size(), 1u);
        EXPECT_EQ(static_cast<Label*>(badge->children().front().get())->text(), c.text);
        runner().endScenes();
    }
}

// Covers the order in which the back key is answered: a tutorial window swallows it, another
// window closes as by its own button, and with no window open the host is asked about leaving.
TEST_F(GameTest, TheBackKeyClosesAnOpenWindowFirstAndAsksToLeaveOnlyWithNoneOpen) {
    // The tutorial's window moves on only by its OK: the back key leaves it, and asks nothing.
    start();
    // The tutorial opens its first window in the first update, so one frame is needed before the
    // key has anything to meet.
    runner().stepFrame();
    ASSERT_NE(window(), nullptr);
    runner().keyReleased(KeyCode::kBack);
    frames(30);
    EXPECT_NE(window(), nullptr);
    EXPECT_EQ(dm().getTutorialState(), 1);
    EXPECT_TRUE(host->callsTo("showEndAd").empty());
    runner().endScenes();

    relaunch();
    loadSave({{"_lastSpawnTime", Value(kStart)}, {"_couponNum", Value(2)}, {"_lv", Value(2)}});
    start();
    frames(31);
    // The item window goes as its close button takes it (with the full-screen advert).
    runner().tap({768 - 60, 1024 - 350});
    ASSERT_NE(window(), nullptr);
    runner().keyReleased(KeyCode::kBack);
    runner().keyReleased(KeyCode::kBack);  // a second press while it closes does nothing more
    // One advert for two presses: the second finds the window already closing and must not run its
    // close action again.
    EXPECT_EQ(host->callsTo("showAdmobInterstitial").size(), 1u);
    frames(20);
    EXPECT_EQ(window(), nullptr);
    EXPECT_TRUE(host->callsTo("showEndAd").empty());
    // The review window goes as 下次吧 takes it: the offer stays.
    ASSERT_NE(game->childByTag(tags::kReviewMenu), nullptr);
    // Opened by a direct call, since the way through its button has a test of its own.
    game->showReviewWindow();
    runner().keyReleased(KeyCode::kBack);
    frames(20);
    EXPECT_EQ(window(), nullptr);
    EXPECT_NE(game->childByTag(tags::kReviewMenu), nullptr);
    // Closing without accepting gives no coupons, so the two loaded ones are unchanged.
    EXPECT_EQ(dm().getCouponNum(), 2);
    // With no window open the back key asks to leave; other keys do nothing.
    runner().keyReleased(3);
    runner().keyReleased(KeyCode::kBack);
    // The total is still one after two different keys, so the other key asked for nothing.
    EXPECT_EQ(host->callsTo("showEndAd").size(), 1u);
}

// Calls the video listener by hand in the order a real viewing has: available, shown, started,
// rewarded. The flag rises only for the game's own zone and only when a video is reported as
// available.
TEST_F(GameTest, TheVideoListenerGrantsOneCouponPerReward) {
    loadSave({{"_lastSpawnTime", Value(kStart)}});
    start();
    frames(31);
    game->onAdColonyAdAvailabilityChange(true, "another-zone", "");
    EXPECT_FALSE(dm().getVideoAdFlg());
    game->onAdColonyAdAvailabilityChange(false, std::string(BuildSettings::kVideoZoneId).c_str(),
                                         "");
    EXPECT_FALSE(dm().getVideoAdFlg());
    game->onAdColonyAdAvailabilityChange(true, std::string(BuildSettings::kVideoZoneId).c_str(),
                                         "ok");
    EXPECT_TRUE(dm().getVideoAdFlg());

    // Records the zones it is asked to play. Both popup arguments must be false, since the game's
    // own window has already asked the player.
    struct Agent : AdColonyAgent {
        void showV4VC(const char* zone, bool pre, bool post) override {
            shown.push_back(zone);
            EXPECT_FALSE(pre);
            EXPECT_FALSE(post);
        }
        std::vector<std::string> shown;
    };
    auto agent = std::make_shared<Agent>();
    game->setVideoClient(agent);
    game->showShareWindow();  // now with the video button
    // The video offer adds two nodes to the ten of the plain share window.
    EXPECT_EQ(window()->getChildLayer()->children().size(), 12u);
    frames(12);
    tapFrameButton("button_0.png", {0.5f, 0.5f}, {384, 512 - 215});
    EXPECT_EQ(agent->shown, std::vector<std::string>{std::string(BuildSettings::kVideoZoneId)});
    // The music is stopped when the video is asked for, so that it does not play over the video's
    // sound.
    EXPECT_EQ(audio->events().back().kind, RecordingAudioBackend::Event::Kind::StopMusic);
    frames(18);
    EXPECT_EQ(window(), nullptr);
    game->onAdColonyAdStarted();
    // A started video uses up the availability, so it is not offered again until the network
    // reports a new one.
    EXPECT_FALSE(dm().getVideoAdFlg());
    game->onAdColonyV4VCReward(false, "coupon", 10);
    EXPECT_EQ(dm().getCouponNum(), 0);
    // The reward's amount of 10 is ignored: one successful viewing gives one coupon, and it is
    // saved at once.
    game->onAdColonyV4VCReward(true, "coupon", 10);
    EXPECT_EQ(dm().getCouponNum(), 1);
    EXPECT_EQ(readSave().at("_couponNum").asInt(), 1);
    EXPECT_EQ(game->childByTag<Label>(tags::kCouponCount)->text(), "1");
    game->onAdColonyAdAttemptFinished(true);
}

// A request for another scene leaves this one running until it is carried out, so the three
// buttons can be pressed one after another and their requests compared in order.
TEST_F(GameTest, TheMenuButtonsLeadToTheirScenesAndTheRecommendationOpensTheStore) {
    loadSave({{"_lastSpawnTime", Value(kStart)}});
    start();
    frames(31);
    ASSERT_NE(game->childByTag(tags::kRecommendMenu), nullptr);
    tapFrameButton("main_system_wall.png", {0.5f, 0.5f}, {60, 1024 - 250});
    EXPECT_EQ(host->textsPassedTo("CCGATrackerSendView").back(), "recommend");
    EXPECT_EQ(host->textsPassedTo("openUrl"),
              std::vector<std::string>{std::string(BuildSettings::kStorePageUrl)});
    runner().tap({768 - 60, 1024 - 250});
    runner().tap({768 - 120, 180});
    runner().tap({768 - 60, 1024 - 150});
    ASSERT_EQ(SceneDirectory::requests().size(), 3u);
    EXPECT_EQ(SceneDirectory::requests()[0].id, SceneId::Setting);
    EXPECT_EQ(SceneDirectory::requests()[1].id, SceneId::Collection);
    EXPECT_EQ(SceneDirectory::requests()[2].id, SceneId::Title);
}

// The temptation is chosen by where the finger goes down; where it is lifted decides nothing but
// the place of the burst.
TEST_F(GameTest, ATapCountsWhereverTheFingerIsLiftedAndOnlyOnce) {
    loadSave({{"_lastSpawnTime", Value(kStart)}, {"_mobNums", ints({1, 1})}});
    start();
    frames(2);
    Mob* mob = game->childByTag<Mob>(5);  // drawn above slot 4
    ASSERT_NE(mob, nullptr);
    runner().touchBegan(0, {5, 5});  // on no temptation
    runner().touchEnded(0, {5, 5});
    EXPECT_EQ(dm().getFormatExpNum(), "25/25");

    const Vec2 down = mob->position();
    runner().touchBegan(0, down);
    runner().touchEnded(0, {700, 900});
    EXPECT_EQ(dm().getFormatExpNum(), "24/25");
    // One of the two entries of kind 1 goes, not both: the tap removes a single temptation and not
    // its whole kind.
    EXPECT_EQ(dm().getMobNums(), std::vector<int>{1});
    EXPECT_EQ(dm().getKillNum(1), 1);
    EXPECT_EQ(readSave().at("_mobNums").asArray().size(), 1u);
    Node* burst = game->childByTag(tags::kBurst);
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->position(), (Vec2{700, 900}));
    EXPECT_FALSE(mob->touchable());

    std::weak_ptr<Node> handle = mob->shared_from_this();
    Mob* other = game->childByTag<Mob>(tags::kFirstSlot);
    // The tapped one is still drawn on top while it shrinks. It must let the touch through, or
    // temptations beneath it could not be tapped for those frames.
    other->setPosition(mob->position());  // beneath the shrinking one
    runner().tap(mob->position());
    EXPECT_EQ(dm().getFormatExpNum(), "23/25");  // passed on to the one beneath
    frames(12);
    // Twelve frames are enough for the shrinking one to be destroyed, and no action or list may
    // still hold it.
    EXPECT_TRUE(handle.expired());
    frames(4 * 60);
    EXPECT_EQ(game->childByTag(tags::kBurst), nullptr);  // bursts remove themselves
}

TEST_F(GameTest, LeavingTheScreenSavesTheState) {
    loadSave({{"_lastSpawnTime", Value(kStart)}});
    start();
    dm().addCouponNum(3);
    // The coupons are added in memory, and the save is read after the frame that carries out the
    // change of scene.
    runner().replaceScene(Scene::create());
    runner().stepFrame();
    EXPECT_EQ(readSave().at("_couponNum").asInt(), 3);
}

// The promotion button depends on two things: an advert whose picture is on disk and a finished
// tutorial. The first scene has the advert but not the finished tutorial, the second has both.
TEST_F(GameTest, TheCrossPromotionButtonOpensTheAdvertsStorePage) {
    // An advert whose picture is already cached in this test's writable folder. (The
    // manager is the process's own: the picture goes with the folder, so the advert is never
    // ready again for later tests.)
    ASSERT_TRUE(FileUtils::createDirectories(saves.file("qumoad")));
    testing_support::writeWholeFile(
        saves.file("qumoad/promo_ad.png"),
        testing_support::readWholeFile(FileUtils::fullPathForFilename("main/window_item.png")));
    QumoAdManager::getInstance().handleInfoResponse(
        {true, R"({"qumoad2": [{"iosurlschemes": "com.sorvel.sample.second",
                    "iosurl": "https://sorvel.example/second",
                    "imageurl1": "https://sorvel.example/img/promo_ad.png"}]})"});
    // The advert counts as ready without a download because the file name at the end of its
    // picture address matches the file written above.
    ASSERT_TRUE(QumoAdManager::getInstance().checkQumoAd2());

    start();  // during the tutorial: no promotion button
    frames(31);
    EXPECT_EQ(game->childByTag(tags::kPromoMenu), nullptr);
    EXPECT_NE(game->childByTag(tags::kRecommendMenu), nullptr);
    runner().endScenes();

    endTutorial();
    start();
    frames(31);
    ASSERT_NE(game->childByTag(tags::kPromoMenu), nullptr);
    runner().tap({60, 1024 - 350});
    // The advert's scheme value is used as the package id in the store address and again as the
    // ending of the tracker's text.
    EXPECT_EQ(host->textsPassedTo("openUrl"),
              std::vector<std::string>{"market://details?id=com.sorvel.sample.second"});
    EXPECT_EQ(host->textsPassedTo("CCGATrackerSendView").back(),
              "mainqumoadclick_com.sorvel.sample.second");
}

TEST_F(GameTest, TheModuleRegistersTheMainScene) {
    registerPlayScenes();
    // The directory can build a scene by its id only after the module has registered it, so the
    // registration comes first.
    auto scene = SceneDirectory::create(SceneId::Game);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(SceneDirectory::screenOf(scene.get()), nullptr);
    EXPECT_EQ(SceneDirectory::screenOf(scene.get())->screenId(), SceneId::Game);
}

// The layout must follow the shape of the window at the moment of building and not the one in
// force when the app started.
TEST_F(GameTest, AMainSceneBuiltRightAfterAResizeIsLaidOutForTheNewShape) {
    registerPlayScenes();
    loadSave({{"_lastSpawnTime", Value(kStart)}});
    // A wide window, made tall while a screen runs; that screen then leads to the main scene.
    runner().setFrameSize({1280, 1005});
    runner().runFirstScene(Scene::create());
    runner().stepFrame();
    runner().setFrameSize({720, 1280});
    SceneDirectory::replace(SceneId::Game);
    runner().stepFrame();
    // The scene was made by the directory and not by start(), so the fixture's pointer is set
    // here.
    game = static_cast<Game*>(SceneDirectory::runningScreen());
    ASSERT_NE(game, nullptr);
    const Rect tall{96, 0, 576, 1024};
    // A height of 1024 at 720 to 1280 shows 1024 * 720 / 1280 = 576 of the 768 points of width,
    // with (768 - 576) / 2 = 96 cut off on the left.
    EXPECT_EQ(runner().fit().visible, tall);
    EXPECT_FALSE(runner().fit().hasBars());
    // The area name and the player's figure sit at the right edge of what shows.
    ASSERT_NE(game->childByTag(34), nullptr);
    EXPECT_FLOAT_EQ(game->childByTag(34)->position().x, tall.maxX() - 10);
    ASSERT_NE(game->childByTag(36), nullptr);
    EXPECT_FLOAT_EQ(game->childByTag(36)->position().x, tall.maxX());
    frames(31);
    ASSERT_NE(game->childByTag(15), nullptr);
    const Node& home = *game->childByTag(15)->children().front();
    // The button's position is its middle, so half its width is added to find its right edge.
    EXPECT_LE(home.position().x + home.contentSize().width / 2, tall.maxX());
}

// The level brings up the review offer and the coupon its badge, so that the whole right column
// can be measured. A homeY of 0 means the exact height is left open and just the distance to the
// bar is checked.
TEST_F(GameTest, OnANarrowScreenTheRightColumnStartsBelowTheExperienceBar) {
    loadSave({{"_lastSpawnTime", Value(kStart)}, {"_lv", Value(2)}, {"_couponNum", Value(1)}});
    struct Case {
        Size frame;
        float homeY;  // where the home button sits
    };
    for (const Case& c : {Case{{768, 1024}, 1024 - 150}, Case{{720, 1280}, 0}}) {
        SCOPED_TRACE(testing::Message() << c.frame.width << "x" << c.frame.height);
        // The size is set before start(), since the column is placed from the visible area while
        // the scene is built.
        runner().setFrameSize(c.frame);
        start();
        frames(31);
        const Rect visible = runner().fit().visible;
        const Rect bar = game->childByTag(tags::kBarFrame)->boundingBox();
        auto itemOf = [this](int tag) { return game->childByTag(tag)->children().front().get(); };
        const Node* home = itemOf(tags::kHomeMenu);
        EXPECT_FALSE(home->boundingBox().intersects(bar));
        if (c.homeY > 0) {
            EXPECT_EQ(home->position(), Vec2(visible.maxX() - 60, c.homeY));
        }
        // The column keeps its spacing, and the badge and the review offer go with it.
        const float drop = 1024 - 150 - home->position().y;
        EXPECT_FLOAT_EQ(itemOf(tags::kSettingsMenu)->position().y, 1024 - 250 - drop);
        EXPECT_FLOAT_EQ(itemOf(tags::kItemsMenu)->position().y, 1024 - 350 - drop);
        EXPECT_FLOAT_EQ(game->childByTag(tags::kCouponBadge)->position().y, 1024 - 320 - drop);
        // The review offer's top sits 4 points below the items button.
        EXPECT_FLOAT_EQ(itemOf(tags::kReviewMenu)->position().y,
                        itemOf(tags::kItemsMenu)->boundingBox().minY() - 4);
        EXPECT_FALSE(itemOf(tags::kReviewMenu)
                         ->boundingBox()
                         .intersects(itemOf(tags::kItemsMenu)->boundingBox()));
        runner().endScenes();
    }
}

// At 720 x 1280 the visible width runs from 96 to 672, narrower than the design, so limits taken
// from the full 768 points would let a temptation slip out of sight.
TEST_F(GameTest, APushedTemptationStaysWhollyOnScreen) {
    loadSave({{"_lastSpawnTime", Value(kStart)}, {"_mobNums", Value(ints({1}))}});
    runner().setFrameSize({720, 1280});
    start();
    runner().stepFrame();
    ASSERT_EQ(mobCount(), 1);
    Mob& mob = *mobs().front();
    mob.stopAllActions();  // no drift of its own: only the push moves it
    PhysicsBody* body = NodePhysicsBody::bodyOf(mob);
    ASSERT_NE(body, nullptr);
    const Rect visible = runner().fit().visible;
    for (Vec2 push : {Vec2{-3000, 0}, Vec2{3000, 0}, Vec2{0, -3000}, Vec2{0, 3000}}) {
        for (int frame = 0; frame < 60; ++frame) {
            // The speed is set again before each frame because the limit at the edge may change
            // it. The push thus goes on for 60 frames, long enough to press against that side.
            body->setVelocity(push);
            runner().stepFrame();
        }
        const Rect box = mob.boundingBox();
        // Half a point of leeway allows for rounding in the physics step.
        EXPECT_GE(box.minX(), visible.minX() - 0.5f);
        EXPECT_LE(box.maxX(), visible.maxX() + 0.5f);
        EXPECT_GE(box.minY(), visible.minY() - 0.5f);
        EXPECT_LE(box.maxY(), visible.maxY() + 0.5f);
    }
}
