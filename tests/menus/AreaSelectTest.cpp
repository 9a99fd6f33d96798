// The area selection: rows and their animations, the area window, the tutorial hint and the
// share sheet.

#include "engine/base/FileUtils.h"
#include "engine/base/StringFormat.h"
#include "menus/AreaSelect.h"
#include "play/kit/Modal.h"
#include "play/kit/Tags.h"
#include "tests/menus/MenusFixture.h"

using namespace menus_test;
using engine::Vec2;

namespace {

// Stands in the label of a closed row. The reveal test also expects it in a newly opened row until
// the name takes its place.
const std::string kSecret = "？？？？？？？";
// The share sheet's text before any reset of the game; kLaterLapMessage is expected once
// resetData(0) has run. The full-width spaces belong to the strings the tests look up.
const std::string kFirstLapMessage =
    "回忆记录了　　　　　　\n新的Sorvel★　　　　　\n\n现在的情况和朋友分享　　　\n能够GET3个加速道"
    "具!!"
    "　　　　　　　";
const std::string kLaterLapMessage =
    "解放了　　　　　　　\n新的活动地点★　\n\n现在的情况和朋友分享　　　\n能够GET3个加速道具!!　"
    "　　　　　　";

// Drives the real area screen through taps and frames, then reads the result from the node tree,
// the data manager and the recorded host calls. Positions are derived from the visible area, so
// the checks don't depend on the screen size. The tests steer each row by its area open state: 1
// plays the reveal, 2 shows the name at once, 3 plays the clear stamp and becomes 4, and 4 shows
// the area as already cleared.
class AreaSelectTest : public MenusTest {
  protected:
    // The screen layer is the running scene's first child. Opening also runs the first frame, so
    // the frame counts in the tests are one short of the time they stand for: 59 more make a full
    // second.
    AreaSelect& open() {
        show(AreaSelect::scene());
        auto* layer = dynamic_cast<AreaSelect*>(runner().runningScene()->children().at(0).get());
        EXPECT_TRUE(layer);
        return *layer;
    }
    // Looks the layer up again on each call, so the helpers built on it follow the new screen when
    // a test relaunches and opens again.
    AreaSelect& screen() {
        return *dynamic_cast<AreaSelect*>(runner().runningScene()->children().at(0).get());
    }
    float cx() const { return runner().visibleOrigin().x + runner().visibleSize().width / 2; }
    float cy() const { return runner().visibleOrigin().y + runner().visibleSize().height / 2; }
    float top() const { return runner().visibleOrigin().y + runner().visibleSize().height; }
    // Row 0 lies 170 points below the top and each further row 75 lower, so row 2 is at top - 320.
    float rowY(int d) const { return top() - 170 - 75 * d; }
    void tapRow(int d) { tapAt({cx(), rowY(d) + 2}); }
    // Null when no window is up, which is how the tests check that one has closed or never opened.
    Modal* window() { return screen().childByTag<Modal>(tags::kWindow); }
    // The row's name label: the only label at the row's height.
    engine::Label* rowLabel(int d) {
        // Labels inside a window are left out by the parent check. The height is compared exactly,
        // 8 points below the row's centre line. No match and several matches both give null, so a
        // duplicate label fails the caller's assertion too.
        auto found = findAll<engine::Label>(screen(), [&](const engine::Label& l) {
            return l.parent() == &screen() && l.position().y == rowY(d) - 8;
        });
        return found.size() == 1 ? found[0] : nullptr;
    }
    // Null unless exactly one sprite shows the file, so a non-null result also proves there is no
    // second copy.
    engine::Sprite* only(const std::string& file) {
        auto found = spritesOf(screen(), file);
        return found.size() == 1 ? found[0] : nullptr;
    }
};

TEST_F(AreaSelectTest, RowsZigZag75PointsApartWithClosedAreasAsSecrets) {
    endTutorial();
    // State 2 opens area 1 without a reveal, so rows 0 and 1 must show their names at once and the
    // rows from 2 on stay secret.
    dm().setAreaOpenState(1, 2);
    open();
    const int areas = dm().getMaxAreaNum();
    ASSERT_GE(areas, 3);
    for (int d = 0; d < areas; ++d) {
        SCOPED_TRACE(d);
        const bool even = d % 2 == 0;
        auto* label = rowLabel(d);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->position().x, even ? cx() - 150 : cx() + 150);
        // The anchor makes names grow towards the middle: an even row's label starts at cx - 150
        // and runs right, an odd row's ends at cx + 150 and runs left. The icons sit 50 points
        // further out.
        EXPECT_EQ(label->anchor(), even ? Vec2(0, 0.5f) : Vec2(1, 0.5f));
        EXPECT_EQ(label->style().fontSize, 30);
        auto* icon = only(engine::format("select/select_icon_%02d.png", d));
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->position(), Vec2(even ? cx() - 200 : cx() + 200, rowY(d)));
        const bool closed = d >= 2;
        EXPECT_EQ(label->text(), closed ? kSecret : dm().getAreaName(d));
    }
    auto secrets = spritesOf(screen(), "select/select_icon_secret.png");
    EXPECT_EQ(static_cast<int>(secrets.size()), areas - 2);
    EXPECT_EQ(secrets.at(0)->position(), Vec2(cx() - 200, rowY(2)));

    // A closed area ignores the tap, without a sound.
    tapRow(2);
    EXPECT_FALSE(window());
    EXPECT_TRUE(audio->playedEffects().empty());
    EXPECT_TRUE(viewed("areaselect"));
}

TEST_F(AreaSelectTest, NewlyOpenedAreaIsRevealedOverASecond) {
    endTutorial();
    dm().setAreaOpenState(1, 1);
    open();
    auto* label = rowLabel(1);
    auto secrets = spritesOf(screen(), "select/select_icon_secret.png");
    // Area 1 is still covered when the screen opens, so its secret icon comes first, ahead of
    // those of the closed rows below.
    auto* secret = secrets.at(0);
    ASSERT_EQ(secret->position().y, rowY(1));
    EXPECT_EQ(label->text(), kSecret);
    frames(59);  // one second of waiting (the first frame ran in open())
    EXPECT_EQ(label->opacity(), 255);
    EXPECT_EQ(secret->opacity(), 255);
    // 90 frames since opening, halfway through the fade-out: the label is already fainter but must
    // still hide the name.
    frames(30);
    EXPECT_LT(label->opacity(), 255);
    EXPECT_EQ(label->text(), kSecret);
    // At 120 frames the name has replaced the question marks; the next 60 bring the label back to
    // full opacity.
    frames(30);
    EXPECT_EQ(label->text(), dm().getAreaName(1));
    EXPECT_EQ(secret->opacity(), 0);
    EXPECT_EQ(secret->parent(), &screen());  // stays, transparent
    frames(60);
    EXPECT_EQ(label->opacity(), 255);
}

TEST_F(AreaSelectTest, JustClearedAreaIsStampedOnceThenShownPlainly) {
    endTutorial();
    dm().setCurrentArea(2);
    dm().setAreaOpenState(2, 3);
    open();
    // The state moves on to 4 as the screen opens, not when the animation ends, so leaving early
    // can't make the stamp play again.
    EXPECT_EQ(dm().getAreaOpenState(2), 4);
    auto* icon = only("select/select_icon_02.png");
    auto* stamp = only("select/select_icon_clear.png");
    auto* bar = only("select/select_clear.png");
    auto* label = rowLabel(2);
    ASSERT_TRUE(stamp && bar && label && icon);
    EXPECT_EQ(stamp->parent(), icon);
    EXPECT_EQ(stamp->opacity(), 0);
    EXPECT_FLOAT_EQ(stamp->scaleX(), 1.5f);
    // The bar is stretched to the label's width: a label of 180 points over a bar of 360 would
    // need a scale of 0.5.
    const float fullScale = label->contentSize().width / bar->contentSize().width;
    EXPECT_LT(bar->scaleX(), fullScale);
    // The label lies 8 points below the row's centre line, so the bar ends up 2 above it.
    EXPECT_EQ(bar->position(), Vec2(label->position().x, label->position().y + 10));
    // With the frame from open() this makes 29, one short of half a second. On the 30th the bar
    // reaches full width and the stamp appears, still enlarged; it then shrinks from 1.5 to 1 over
    // the next 30.
    frames(28);
    EXPECT_LT(bar->scaleX(), fullScale);
    EXPECT_EQ(stamp->opacity(), 0);
    frames(1);  // half a second
    EXPECT_FLOAT_EQ(bar->scaleX(), fullScale);
    EXPECT_EQ(stamp->opacity(), 255);
    frames(30);
    EXPECT_FLOAT_EQ(stamp->scaleX(), 1.0f);

    // The relaunch shows that state 4 was saved. The nodes are looked up afresh because the
    // earlier pointers belong to the previous screen.
    relaunch();
    EXPECT_EQ(dm().getAreaOpenState(2), 4);
    open();
    stamp = only("select/select_icon_clear.png");
    bar = only("select/select_clear.png");
    label = rowLabel(2);
    EXPECT_EQ(stamp->opacity(), 255);
    EXPECT_FLOAT_EQ(stamp->scaleX(), 1.0f);
    EXPECT_FLOAT_EQ(bar->scaleX(), label->contentSize().width / bar->contentSize().width);
    EXPECT_EQ(stamp->runningActionCount(), 0u);
}

// An odd row's label is anchored at its right edge, so a bar growing rightwards from the label's
// position would miss the text. Comparing both edges catches that. State 4 gives the full-width
// bar without waiting.
TEST_F(AreaSelectTest, OddRowStrikeThroughStartsAtTheLabelsLeftEdge) {
    endTutorial();
    dm().setAreaOpenState(1, 4);
    open();
    auto* bar = only("select/select_clear.png");
    auto* label = rowLabel(1);
    ASSERT_TRUE(bar && label);
    EXPECT_FLOAT_EQ(bar->boundingBox().minX(), label->boundingBox().minX());
    EXPECT_FLOAT_EQ(bar->boundingBox().maxX(), label->boundingBox().maxX());
}

TEST_F(AreaSelectTest, FirstVisitShowsTheTutorialAndDoesNotStoreTheChoice) {
    // endTutorial() is left out on purpose: this test needs the tutorial still running.
    dm().setAreaOpenState(1, 1);
    open();
    ASSERT_TRUE(window());
    EXPECT_EQ(
        labelsWith(*window(),
                   "好，首先去箭头指的那个活动地点吧。那个女孩说不定在那里！　　　　　　　　　"
                   "　　　　　　")
            .size(),
        1u);
    // The arrow hangs on the screen, not on the window, so it outlives the hint's OK button and
    // goes when row 1 is tapped.
    auto* arrow = screen().childByTag<engine::Sprite>(AreaSelect::kTagArrow);
    ASSERT_TRUE(arrow);
    EXPECT_TRUE(arrow->flipY());
    EXPECT_EQ(arrow->position(), Vec2(cx() - 100, top() - 250));
    frames(31);
    EXPECT_EQ(arrow->opacity(), 0);  // blinking
    frames(30);
    EXPECT_EQ(arrow->opacity(), 255);

    tapAt({cx(), cy() - 95});  // OK
    EXPECT_TRUE(played("bgm_se/btn.mp3"));
    frames(20);
    EXPECT_FALSE(window());
    EXPECT_TRUE(screen().childByTag(AreaSelect::kTagArrow));

    frames(180);  // let the reveal of area 1 finish
    tapRow(1);
    EXPECT_FALSE(screen().childByTag(AreaSelect::kTagArrow));
    ASSERT_TRUE(window());
    EXPECT_TRUE(itemsOf(*window(), "window_x.png").empty());
    frames(12);
    tapAt({cx(), cy() - 140});  // go
    EXPECT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::Game});
    // The game scene is requested, yet area, open state and level keep their old values. After the
    // tutorial the same press stores area 1 and level 1, as the next test shows.
    EXPECT_EQ(dm().getCurrentArea(), 0);
    EXPECT_EQ(dm().getAreaOpenState(1), 1);
    EXPECT_EQ(dm().getLv(), 0);
}

TEST_F(AreaSelectTest, GoStoresTheChoiceOnceAndIgnoresASecondPress) {
    endTutorial();
    dm().setAreaOpenState(0, 4);
    dm().setAreaOpenState(1, 2);
    open();
    tapRow(1);
    ASSERT_TRUE(window());
    auto& w = *window();
    EXPECT_EQ(labelsWith(w, dm().getAreaName(1)).size(), 1u);
    EXPECT_EQ(labelsWith(w, dm().getAreaDetail(1)).size(), 1u);
    EXPECT_EQ(labelsWith(w, "去　　").size(), 1u);
    ASSERT_EQ(itemsOf(w, "window_x.png").size(), 1u);
    EXPECT_EQ(itemsOf(w, "window_x.png")[0]->position(), Vec2(cx() + 275, cy() + 225));
    frames(12);

    // Capturing starts just before the two presses. The single log line shows that the second
    // press arrived and was turned away, rather than missing the button.
    testing_support::LogCapture log;
    tapAt({cx(), cy() - 140});
    tapAt({cx(), cy() - 140});
    EXPECT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::Game});
    EXPECT_EQ(log.count("二重短信"), 1);
    EXPECT_EQ(dm().getCurrentArea(), 1);
    EXPECT_EQ(dm().getLv(), 1);
    relaunch();
    EXPECT_EQ(dm().getCurrentArea(), 1);
}

TEST_F(AreaSelectTest, ClearedAreaWindowShowsItSafeWithoutGoAndCloses) {
    endTutorial();
    dm().setAreaOpenState(0, 4);
    open();
    tapRow(0);
    ASSERT_TRUE(window());
    auto& w = *window();
    EXPECT_EQ(labelsWith(w, "已确认安全　").size(), 1u);
    EXPECT_EQ(spritesOf(w, "select/select_window_clear.png").size(), 1u);
    EXPECT_TRUE(itemsOf(w, "button_0.png").empty());
    frames(12);
    tapAt({cx(), cy() - 140});  // the plate is not a button
    EXPECT_TRUE(requestedScenes().empty());
    // The close button is placed at (275, 225) from the centre; the tap lands 20 points inside
    // that on both axes.
    tapAt({cx() + 255, cy() + 205});  // close
    frames(20);
    EXPECT_FALSE(window());
}

TEST_F(AreaSelectTest, ShareSheetSlidesUpAfterAClearWithTheMessageOfTheLap) {
    for (int round : {0, 1}) {
        SCOPED_TRACE(round);
        freshGame();
        endTutorial();
        // Resetting the data is what makes the second round a later lap; the rest of the set-up is
        // the same for both.
        if (round > 0) {
            dm().resetData(0);
        }
        dm().setCurrentArea(3);
        dm().setAreaOpenState(3, 3);
        dm().setAreaSelectSnsNo(3);
        open();
        ASSERT_TRUE(window());
        auto* sheet = window()->getChildLayer();
        EXPECT_LT(sheet->position().y, 0);
        // Together with the frame from open() this is 30 frames, after which the sheet must rest
        // exactly at its final place.
        frames(29);
        EXPECT_EQ(sheet->position(), Vec2(0, 0));
        EXPECT_EQ(labelsWith(*sheet, round ? kLaterLapMessage : kFirstLapMessage).size(), 1u);
        auto* bg = spritesOf(*sheet, "select/select_sns_bg.png").at(0);
        EXPECT_EQ(bg->boundingBox().minY(), runner().visibleOrigin().y);
        EXPECT_EQ(itemsOf(*sheet, "common/button_sns_f.png").at(0)->position(),
                  Vec2(cx(), cy() - 355));
    }
}

TEST_F(AreaSelectTest, TheBackKeyClosesTheShareSheetAndAsksNothing) {
    endTutorial();
    dm().setCurrentArea(3);
    dm().setAreaOpenState(3, 4);
    dm().setAreaSelectSnsNo(3);
    open();
    ASSERT_TRUE(window());
    runner().keyReleased(engine::KeyCode::kBack);
    frames(31);
    EXPECT_FALSE(window());
    // Closing the sheet by key leaves the share area set, so the offer isn't used up.
    EXPECT_EQ(dm().getAreaSelectSnsNo(), 3);
    runner().keyReleased(engine::KeyCode::kBack);
    EXPECT_EQ(hostCalls("showEndAd"), 0);
    EXPECT_TRUE(requestedScenes().empty());
}

TEST_F(AreaSelectTest, NoShareSheetWithoutAShareAreaOrBackInANewArea) {
    const struct {
        int snsNo;
        // Each case breaks one condition: the first has a fitting state but no share area, the
        // second a share area but a current area that has just opened.
        int currentState;
    } cases[] = {{-1, 3}, {4, 1}};
    for (const auto& c : cases) {
        freshGame();
        endTutorial();
        dm().setCurrentArea(4);
        dm().setAreaOpenState(4, c.currentState);
        dm().setAreaSelectSnsNo(c.snsNo);
        open();
        EXPECT_FALSE(window()) << c.snsNo << " " << c.currentState;
    }
}

TEST_F(AreaSelectTest, CompletedShareGivesThreeCouponsAndClearsTheShareArea) {
    const struct {
        float dx;
        const char* view;
        const char* method;
    } networks[] = {
        {-140, "selecttwitter", "openTweetDialogCallback"},
        {0, "selectfacebook", "openFacebookDialogCallback"},
        {140, "selectline", "openLineDialogCallback"},
    };
    for (const auto& n : networks) {
        SCOPED_TRACE(n.view);
        freshGame();
        endTutorial();
        dm().addCouponNum(2);
        dm().setCurrentArea(3);
        dm().setAreaOpenState(3, 3);
        dm().setAreaSelectSnsNo(3);
        open();
        frames(30);
        tapAt({cx() + n.dx, cy() - 355});
        EXPECT_TRUE(viewed(n.view));
        ASSERT_EQ(hostCalls(n.method), 1);
        EXPECT_TRUE(NativeCodeLauncher::hasShareCallback());
        frames(28);
        EXPECT_TRUE(window());
        frames(2);
        EXPECT_FALSE(window());
        // Pressing the button and closing the sheet earn nothing yet. The three coupons come with
        // the host's callback, taking 2 to 5, and the share area drops to -1 so the sheet isn't
        // offered again.
        EXPECT_EQ(dm().getCouponNum(), 2);

        callbackShare();
        EXPECT_EQ(dm().getCouponNum(), 5);
        EXPECT_EQ(dm().getAreaSelectSnsNo(), -1);
        relaunch();
        EXPECT_EQ(dm().getCouponNum(), 5);
        open();
        EXPECT_FALSE(window());
        // Emptied so that at(0) in the picture check below finds the last tap's call, not the one
        // from the first network.
        host->calls.clear();
    }
    // Twitter is handed the area's share picture.
    freshGame();
    endTutorial();
    dm().setAreaOpenState(0, 3);
    // The share area differs from the area whose state is set, so the expected 07.jpg shows that
    // the picture follows the share number.
    dm().setAreaSelectSnsNo(7);
    open();
    frames(30);
    tapAt({cx() - 140, cy() - 355});
    auto call = host->callsTo("openTweetDialogCallback").at(0);
    EXPECT_EQ(std::get<std::string>(call.args.at(1)),
              engine::FileUtils::fullPathForFilename("share/07.jpg"));
}

TEST_F(AreaSelectTest, CancelledShareOrClosedSheetChangesNothing) {
    endTutorial();
    dm().setCurrentArea(3);
    dm().setAreaOpenState(3, 3);
    dm().setAreaSelectSnsNo(3);
    open();
    frames(30);
    tapAt({cx() + 140, cy() - 355});  // the host never reports the share back
    frames(40);
    EXPECT_EQ(dm().getCouponNum(), 0);
    EXPECT_EQ(dm().getAreaSelectSnsNo(), 3);

    relaunch();
    open();
    ASSERT_TRUE(window());  // offered again on the next visit
    frames(30);
    auto* close = itemsOf(*window()->getChildLayer(), "window_x.png").at(0);
    // Drops the sounds so far, so the button sound checked next must come from the close press.
    audio->clear();
    tapAt(worldCentre(*close));
    EXPECT_TRUE(played("bgm_se/btn.mp3"));
    frames(35);
    EXPECT_FALSE(window());
    EXPECT_EQ(dm().getAreaSelectSnsNo(), 3);
}

}  // namespace
