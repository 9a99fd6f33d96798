// The title screen: where a tap on it leads, the bookmarks, the special ending and the keys.

#include <functional>

#include "engine/base/FileUtils.h"
#include "engine/input/KeyListener.h"
#include "menus/Title.h"
#include "play/kit/Modal.h"
#include "play/kit/Tags.h"
#include "promo/QumoAdManager.h"
#include "tests/menus/MenusFixture.h"

using namespace menus_test;
using engine::Vec2;

namespace {

// Drives the title screen as a player would and checks where each tap or key leads. A test first
// puts saved progress, stored settings or host state in place, then builds the title, because
// bookmarks, background and banners are settled at that moment. Taps go to points measured from
// the edges or centre of the visible area, and the outcome is read from recorded scene requests,
// host calls and sounds. Those records pile up within a test, so loops over several cases clear
// the requests before each new title.
const std::string kCompanion(BuildSettings::kCompanionPackageId);

class TitleTest : public MenusTest {
  protected:
    // Builds a new title from the state as it stands now and runs one frame through show().
    // Changes made to the data afterwards need another open() to be seen, and a second call
    // replaces the title already on screen.
    void open() { show(Title::scene()); }
    engine::Scene& scene() { return *runner().runningScene(); }
    float ox() const { return runner().visibleOrigin().x; }
    float oy() const { return runner().visibleOrigin().y; }
    float cx() const { return ox() + runner().visibleSize().width / 2; }
    float cy() const { return oy() + runner().visibleSize().height / 2; }
    float top() const { return oy() + runner().visibleSize().height; }
    float right() const { return ox() + runner().visibleSize().width; }

    // Gives one state to each area, so a caller that wants one area to differ must set that one
    // afterwards.
    void clearEveryArea(int state) {
        for (int i = 0; i < dm().getMaxAreaNum(); ++i) {
            dm().setAreaOpenState(i, state);
        }
    }
    // The sprite of a bookmark, open (inside an item) or closed.
    engine::Sprite* bookmark(const std::string& file) {
        // Null means no such sprite or more than one, so a test that asserts the result is set
        // also proves that the picture is not drawn twice.
        auto found = spritesOf(scene(), file);
        return found.size() == 1 ? found[0] : nullptr;
    }
};

// One row of the start table: setUp edits the data before the title is built, and expected is the
// scene that a tap on the middle must ask for.
struct StartCase {
    const char* name;
    std::function<void(DataManager&)> setUp;
    SceneId expected;
};

TEST_F(TitleTest, TapOnTheMiddleFollowsTheStartTable) {
    // Returns a closure for a row's setUp. It sets the opening flag, since without it the tap
    // would lead to the opening whatever the areas say. The inner lambda copies area and state
    // because it runs after this call has returned.
    auto openedAt = [](int area, int state) {
        return [=](DataManager& dm) {
            dm.setOpeningFlg(true);
            dm.setCurrentArea(area);
            dm.setAreaOpenState(area, state);
        };
    };
    // The current area's state picks the scene. State 1 splits on the area number: area 0 gives
    // the area selection, area 2 the calendar. State 3 leads to the calendar while other areas
    // remain, and to the ending once they are at 4.
    const StartCase cases[] = {
        {"state 2", openedAt(3, 2), SceneId::Game},
        {"state 4", openedAt(3, 4), SceneId::AreaSelect},
        {"state 1 in area 0", openedAt(0, 1), SceneId::AreaSelect},
        {"state 1 elsewhere", openedAt(2, 1), SceneId::Calendar},
        {"state 3, areas left", openedAt(2, 3), SceneId::Calendar},
        {"state 4 with every area cleared",
         [this, openedAt](DataManager& dm) {
             clearEveryArea(4);
             openedAt(5, 4)(dm);
         },
         SceneId::AreaSelect},
        {"state 3 with every area cleared",
         [this, openedAt](DataManager& dm) {
             clearEveryArea(4);
             // Must follow clearEveryArea: area 9 ends at 3 with the others at 4, which gives the
             // ending. In the other order area 9 would be overwritten with 4 and the row would
             // repeat the one above.
             openedAt(9, 3)(dm);
         },
         SceneId::Ending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Area states written by one row would otherwise carry over into the next, and the rows
        // that need areas left over depend on a new game.
        freshGame();
        SceneDirectory::clearRequests();
        c.setUp(dm());
        open();
        tapAt({cx(), cy()});
        // Comparing the whole list also catches a tap that asks for two scenes.
        EXPECT_EQ(requestedScenes(), std::vector<SceneId>{c.expected});
        EXPECT_EQ(SceneDirectory::requests().at(0).transition.kind,
                  engine::SceneTransition::Kind::None);
        EXPECT_FALSE(viewed("preopening"));
    }
}

TEST_F(TitleTest, FirstLaunchGoesToTheOpeningThroughAHalfSecondCrossFade) {
    // Even with the areas at 4 the unset opening flag decides, so this tap must not follow the
    // start table.
    clearEveryArea(4);  // whatever the areas say
    open();
    EXPECT_TRUE(bookmark("title/title_bg_0.jpg"));
    // Half of 370 x 270 is 185 x 135, so this point lies 5 points inside the lower right corner
    // and checks the size of the area as well as its centre.
    tapAt({cx() + 180, cy() - 130});  // the start area is 370 x 270
    EXPECT_TRUE(played("bgm_se/titletap.mp3"));
    EXPECT_TRUE(viewed("preopening"));
    ASSERT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::Opening});
    EXPECT_EQ(SceneDirectory::requests()[0].transition.kind,
              engine::SceneTransition::Kind::CrossFade);
    EXPECT_DOUBLE_EQ(SceneDirectory::requests()[0].transition.seconds, 0.5);
}

TEST_F(TitleTest, ClosedBookmarksShowA110PointStripAndIgnoreTaps) {
    open();
    const char* left[] = {"title/title_op.png", "title/title_ed_3.png"};
    for (const char* file : left) {
        auto* mark = bookmark(file);
        ASSERT_TRUE(mark) << file;
        // A closed bookmark is a bare sprite, an open one sits inside a menu item. The parent's
        // type is how these tests tell them apart.
        EXPECT_FALSE(dynamic_cast<engine::MenuItem*>(mark->parent())) << file;
        EXPECT_FLOAT_EQ(mark->boundingBox().maxX() - ox(), 110) << file;
    }
    const char* bottom[] = {"title/title_ed_0.png", "title/title_ed_1.png", "title/title_ed_2.png"};
    // Heights of the strips' lower edges above the bottom of the visible area, 75 points apart.
    const float ys[] = {285, 210, 135};
    for (int k = 0; k < 3; ++k) {
        auto* mark = bookmark(bottom[k]);
        ASSERT_TRUE(mark);
        EXPECT_FLOAT_EQ(right() - mark->boundingBox().minX(), 110);
        EXPECT_FLOAT_EQ(mark->boundingBox().minY(), oy() + ys[k]);
        // 50 points in from the edge is well within the 110 point strip, and 30 above its lower
        // edge is on the picture, so the tap does hit the closed bookmark.
        tapAt({right() - 50, oy() + ys[k] + 30});
    }
    tapAt({ox() + 50, top() - 160});
    tapAt({ox() + 50, top() - 240});
    // Checked once after five taps: nothing clears the requests in between, so a reaction to one
    // of them would still show here.
    EXPECT_TRUE(requestedScenes().empty());
    // No special-ending bookmark while the promotion has not switched it on.
    EXPECT_FALSE(bookmark("title/title_ed_4.png"));
}

TEST_F(TitleTest, ViewedEndingsOpenTheirBookmarksWhichReplayWithoutChangingProgress) {
    dm().setOpeningFlg(true);
    for (int k = 0; k < 4; ++k) {
        dm().setViewEnding(k);
    }
    // A known position in the game, read back after each replay to show that watching an ending
    // again does not move it.
    dm().setCurrentArea(4);
    dm().setAreaOpenState(4, 2);
    const struct {
        const char* file;
        int ending;
        // The right-hand points lie 35 above the lower edges of the closed strips, for example 285
        // + 35 = 320. At 200 points in from the side they would miss a 110 point strip.
        Vec2 tap;  // inside the whole picture, beyond the strip
    } marks[] = {
        {"title/title_ed_3.png", 3, {ox() + 200, top() - 240}},
        {"title/title_ed_0.png", 0, {right() - 200, oy() + 320}},
        {"title/title_ed_1.png", 1, {right() - 200, oy() + 245}},
        {"title/title_ed_2.png", 2, {right() - 200, oy() + 170}},
    };
    for (const auto& m : marks) {
        SCOPED_TRACE(m.file);
        SceneDirectory::clearRequests();
        open();
        auto* mark = bookmark(m.file);
        ASSERT_TRUE(mark);
        auto* item = dynamic_cast<engine::MenuItem*>(mark->parent());
        ASSERT_TRUE(item);
        EXPECT_FLOAT_EQ(item->boundingBox().size.width, mark->contentSize().width);
        EXPECT_TRUE(item->boundingBox().minX() == ox() || item->boundingBox().maxX() == right());
        // Building the title leaves no replay chosen, so the ending number read after the tap
        // comes from this row's tap.
        EXPECT_FALSE(dm().getShowEndingFlg());
        tapAt(m.tap);
        EXPECT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::Ending});
        EXPECT_EQ(dm().getEndingNo(), m.ending);
        EXPECT_EQ(dm().getRound(), 0);
        EXPECT_EQ(dm().getCurrentArea(), 4);
        EXPECT_EQ(dm().getAreaOpenState(4), 2);
        EXPECT_TRUE(audio->playedEffects().empty());
    }
    SceneDirectory::clearRequests();
    open();
    tapAt({ox() + 200, top() - 160});
    EXPECT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::Opening});
    EXPECT_EQ(SceneDirectory::requests()[0].transition.kind, engine::SceneTransition::Kind::None);
}

TEST_F(TitleTest, BuildingClearsTheEndingReplayNumberAndPicksTheBackgroundByLap) {
    dm().setShowEndingNo(2);
    open();
    EXPECT_FALSE(dm().getShowEndingFlg());
    EXPECT_EQ(hostCalls("showHeaderBanner"), 1);
    EXPECT_EQ(audio->currentMusic(), "bgm_se/talk_bgm_1.mp3");
    EXPECT_TRUE(viewed("title"));

    // Has to come before open(), since the lap is looked at while the title is built.
    dm().resetData(0);
    open();
    EXPECT_TRUE(bookmark("title/title_bg_1.jpg"));
    EXPECT_FALSE(bookmark("title/title_bg_0.jpg"));
    // The count is one because the second open() pushed the first title off the screen; the second
    // title is still showing.
    EXPECT_EQ(hostCalls("hideHeaderBanner"), 1);  // the first title left the screen
}

TEST_F(TitleTest, SpecialEndingByCollaboLapAndCompanion) {
    const struct {
        int collabo;
        bool laterLap;
        bool installed;
    } cases[] = {
        {0, true, true}, {1, false, false}, {1, false, true}, {1, true, false}, {1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "collabo " << c.collabo << ", later lap " << c.laterLap
                                        << ", installed " << c.installed);
        freshGame();
        SceneDirectory::clearRequests();
        // The installed packages belong to the host, which a new game does not reset, so they are
        // emptied by hand for each row.
        host->installedPackages.clear();
        store().setInteger("key_collabo", c.collabo);
        if (c.laterLap) {
            dm().resetData(1);
        }
        if (c.installed) {
            host->installedPackages.insert(kCompanion);
        }
        open();
        auto* mark = bookmark("title/title_ed_4.png");
        auto checkSigns = spritesOf(scene(), "title/title_ed_4_check.png");
        if (c.collabo == 0) {
            EXPECT_FALSE(mark);
            EXPECT_TRUE(checkSigns.empty());
            continue;
        }
        ASSERT_TRUE(mark);
        // From here on this local name hides the fixture's open(), so the title has to be built
        // before it. Both conditions are needed: a later lap alone or the companion alone leaves
        // the bookmark closed.
        const bool open = c.laterLap && c.installed;
        EXPECT_EQ(dynamic_cast<engine::MenuItem*>(mark->parent()) != nullptr, open);
        EXPECT_EQ(checkSigns.size(), open ? 0u : 1u);
        auto* title = scene().children().at(0).get();
        // 150 points from the left is past the 110 point strip. With the bookmark closed the tap
        // brings up the window; with it open the same point is on the full picture.
        tapAt({ox() + 150, top() - 325});
        if (open) {
            // No check button there: the whole bookmark replays ending 4.
            EXPECT_FALSE(title->childByTag(tags::kWindow));
            EXPECT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::Ending});
            EXPECT_EQ(dm().getEndingNo(), 4);
        } else {
            EXPECT_FLOAT_EQ(mark->boundingBox().maxX() - ox(), 110);
            EXPECT_TRUE(title->childByTag(tags::kWindow));
            EXPECT_TRUE(played("bgm_se/btn.mp3"));
            EXPECT_TRUE(requestedScenes().empty());
        }
    }
}

TEST_F(TitleTest, SpecialEndingWindowLinksToTheCompanionInTheStore) {
    store().setInteger("key_collabo", 1);
    open();
    auto* title = scene().children().at(0).get();
    tapAt({ox() + 150, top() - 325});
    auto* modal = title->childByTag<Modal>(tags::kWindow);
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->localZ(), 140);
    // Searching only the window's layer keeps the title's own labels and items out of the counts
    // below.
    auto& window = *modal->getChildLayer();
    EXPECT_EQ(labelsWith(window, "观看特供结局吧！！　　　　　").size(), 1u);
    EXPECT_EQ(labelsWith(window, "「意外的和那个女孩･･･！？」").size(), 1u);
    ASSERT_EQ(itemsOf(window, "window_x.png").size(), 1u);
    EXPECT_EQ(itemsOf(window, "window_x.png")[0]->position(), Vec2(cx() + 275, cy() + 275));
    ASSERT_EQ(itemsOf(window, "window_special_bana.png").size(), 1u);
    frames(12);  // the window has popped up

    // Taps around the window reach nothing beneath it.
    tapAt({cx(), cy() - 400});
    EXPECT_TRUE(requestedScenes().empty());

    tapAt({cx(), cy() - 195});
    EXPECT_EQ(host->textsPassedTo("openUrl"),
              std::vector<std::string>{"market://details?id=" + kCompanion});
    EXPECT_TRUE(viewed("collabo_" + kCompanion));
    // tapAt() has already run one frame, so this makes 17 and the window must still exist. At 60
    // frames a second 0.3 s is 18 frames, and the single frame below completes it.
    frames(16);  // the window squashes away over 0.3 s
    EXPECT_TRUE(title->childByTag(tags::kWindow));
    frames(1);
    EXPECT_FALSE(title->childByTag(tags::kWindow));
    // The bookmark stays closed until the title is built again with the companion installed.
    EXPECT_FALSE(dynamic_cast<engine::MenuItem*>(bookmark("title/title_ed_4.png")->parent()));
}

TEST_F(TitleTest, WindowCloseButtonClosesIt) {
    store().setInteger("key_collabo", 1);
    open();
    auto* title = scene().children().at(0).get();
    tapAt({ox() + 150, top() - 325});
    frames(12);
    // Opening the window played the same button sound, so without this the check below would pass
    // even if the close button were silent.
    audio->clear();
    tapAt({cx() + 275 - 20, cy() + 275 - 20});
    EXPECT_TRUE(played("bgm_se/btn.mp3"));
    frames(20);
    EXPECT_FALSE(title->childByTag(tags::kWindow));
    EXPECT_TRUE(host->textsPassedTo("openUrl").empty());
}

TEST_F(TitleTest, BackKeyClosesAnOpenWindowElseAsksForTheExitAdvert) {
    store().setInteger("key_collabo", 1);
    open();
    auto* title = scene().children().at(0).get();
    tapAt({ox() + 150, top() - 325});
    ASSERT_TRUE(title->childByTag(tags::kWindow));
    runner().keyReleased(engine::KeyCode::kBack);
    EXPECT_EQ(hostCalls("showEndAd"), 0);
    // The window stays in the tree while it squashes away. The next back key must come after that,
    // or it would not meet a title without a window.
    frames(20);
    EXPECT_FALSE(title->childByTag(tags::kWindow));
    // A code other than kBack does nothing, even with no window open.
    runner().keyReleased(4);
    EXPECT_EQ(hostCalls("showEndAd"), 0);
    runner().keyReleased(engine::KeyCode::kBack);
    EXPECT_EQ(hostCalls("showEndAd"), 1);
    EXPECT_TRUE(requestedScenes().empty());
}

TEST_F(TitleTest, PromotionButtonLinksToTheAdvertsStorePageAfterTheTutorial) {
    testing_support::LogCapture log;
    open();
    EXPECT_TRUE(log.contains("qumoad return"));

    // A promotion whose picture has been downloaded into the cache.
    auto& promotion = QumoAdManager::getInstance();
    const auto picture = engine::FileUtils::readFile(
        engine::FileUtils::fullPathForFilename("title/title_tap.png"), 1 << 22);
    ASSERT_TRUE(picture);
    // Answers at once with the same picture for whatever address is asked, so the download is over
    // when handleInfoResponse returns. The picture is captured by value because the singleton
    // keeps the handler beyond this statement.
    promotion.setTransport([picture](const std::string&, const std::vector<std::string>&, size_t,
                                     QumoAdManager::ResponseHandler handler) {
        handler({true, *picture});
    });
    promotion.handleInfoResponse(
        {true,
         R"({"qumoad":[{"iosurlschemes":"com.sorvel.other","iosurl":"https://sorvel.example/o",)"
         R"("imageurl1":"https://sorvel.example/img/promo_title.png"}]})"});
    ASSERT_TRUE(promotion.checkQumoAd());
    const Vec2 corner{right() - 5, top() - 135};
    // Looks at the running scene on each call, so it stays valid after open() has replaced the
    // title.
    auto buttonAtCorner = [&] {
        return findAll<engine::MenuItem>(
            scene(), [&](const engine::MenuItem& item) { return item.position() == corner; });
    };
    // The promotion is ready by now, so only the unfinished tutorial can keep the button away.
    open();  // still in the tutorial
    EXPECT_TRUE(buttonAtCorner().empty());

    endTutorial();
    open();
    ASSERT_EQ(buttonAtCorner().size(), 1u);
    EXPECT_EQ(buttonAtCorner()[0]->anchor(), Vec2(1, 1));
    // With its anchor at (1, 1) the button extends left and down from the corner, so the tap goes
    // 20 points that way.
    tapAt({corner.x - 20, corner.y - 20});
    EXPECT_EQ(host->textsPassedTo("openUrl"),
              std::vector<std::string>{"market://details?id=com.sorvel.other"});
    EXPECT_TRUE(viewed("titlequmoadclick_com.sorvel.other"));
    EXPECT_TRUE(audio->playedEffects().empty());
}

}  // namespace
