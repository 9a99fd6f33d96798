// The gallery: cards by progress, the card page, replays and shares.

#include "engine/base/FileUtils.h"
#include "engine/base/StringFormat.h"
#include "menus/Collection.h"
#include "story/Scenario.h"
#include "tests/menus/MenusFixture.h"

using namespace menus_test;
using engine::Vec2;

namespace {

class CollectionTest : public MenusTest {
  protected:
    Collection& open() {
        show(Collection::scene());
        return screen();
    }
    Collection& screen() {
        return *dynamic_cast<Collection*>(runner().runningScene()->children().at(0).get());
    }
    // Holds the grid or the card page, whichever is up. Searches start here to leave out the
    // replay player, which is a child of the screen itself.
    engine::Node& content() { return *screen().childByTag(Collection::kTagContent); }
    float cx() const { return runner().visibleOrigin().x + runner().visibleSize().width / 2; }
    float cy() const { return runner().visibleOrigin().y + runner().visibleSize().height / 2; }
    float top() const { return runner().visibleOrigin().y + runner().visibleSize().height; }
    float right() const { return runner().visibleOrigin().x + runner().visibleSize().width; }
    // Four columns 140 points apart and rows 170 apart, with y counted downwards from the top
    // edge. Place 5 is column 1 of row 1, so (315, 510); placeOnScreen() turns that into top() -
    // 510.
    static Vec2 place(int i) { return {175.0f + 140 * (i % 4), 0.0f + 340 + 170 * (i / 4)}; }
    Vec2 placeOnScreen(int i) { return {place(i).x, top() - place(i).y}; }

    // Grid positions that hold a card, each checked against its entry's picture.
    std::vector<int> cardPlaces() {
        std::vector<int> places;
        for (int i = 0; i < Collection::kCards; ++i) {
            // Place 0 belongs to entry 99 and place i to entry i - 1, so the card at place 5 shows
            // entry 4.
            const int entry = i == 0 ? 99 : i - 1;
            auto items =
                itemsOf(content(), engine::format("collection/collection_icon_%02d.png", entry));
            // A missing card leaves a gap; the cards after it keep their places.
            if (items.empty()) {
                continue;
            }
            EXPECT_EQ(items.size(), 1u);
            EXPECT_EQ(items[0]->position(), placeOnScreen(i)) << "entry " << entry;
            EXPECT_FLOAT_EQ(items[0]->scaleX(), 0.9f);
            places.push_back(i);
        }
        return places;
    }
    // The calendar background appears only on the card page, so finding it shows that the tap hit
    // a card.
    void openCard(int place) {
        tapAt(placeOnScreen(place));
        ASSERT_FALSE(spritesOf(content(), "loading/calendar_bg.jpg").empty());
    }
};

TEST_F(CollectionTest, CardsFollowTheLapAndClearedAreasAtFixedPlaces) {
    open();
    EXPECT_EQ(cardPlaces(), std::vector<int>{0});
    EXPECT_EQ(spritesOf(content(), "collection/collection_title.png").size(), 1u);
    EXPECT_TRUE(viewed("collection"));
    EXPECT_EQ(hostCalls("showHeaderBanner"), 1);

    // States 3 and 4 both count as cleared, state 2 doesn't. Areas 2 and 5 therefore fill places 3
    // and 6, while place 7 for area 6 stays empty.
    dm().setAreaOpenState(2, 3);
    dm().setAreaOpenState(5, 4);
    dm().setAreaOpenState(6, 2);
    open();
    EXPECT_EQ(cardPlaces(), (std::vector<int>{0, 3, 6}));

    // On the next lap the cards no longer depend on the area states: places 0 to 9 are all filled.
    dm().resetData(0);
    open();
    EXPECT_EQ(cardPlaces(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(CollectionTest, CardPageShowsTheEntrysNamePictureAndDescription) {
    dm().setAreaOpenState(4, 4);
    open();
    const struct {
        int place;
        int entry;
    } cards[] = {{0, 99}, {5, 4}};
    for (const auto& c : cards) {
        SCOPED_TRACE(c.entry);
        audio->clear();
        openCard(c.place);
        EXPECT_TRUE(played("bgm_se/btn.mp3"));
        auto& page = content();
        // No card icon may be left as a button, or the grid would still take taps behind the page.
        // The rfind() at position 0 tests whether the name starts with that prefix.
        EXPECT_TRUE(findAll<engine::MenuItem>(page, [](const engine::MenuItem& item) {
                        auto* s = dynamic_cast<engine::Sprite*>(item.normalImage());
                        return s && s->texture() &&
                               s->texture()->name().rfind("collection/collection_icon", 0) == 0;
                    }).empty());
        auto* picture =
            spritesOf(page, engine::format("collection/collection_data_%02d.png", c.entry)).at(0);
        EXPECT_EQ(picture->position(), Vec2(cx(), cy() + 100));
        ASSERT_FALSE(dm().getCollectionName(c.entry).empty());
        auto* name = labelsWith(page, dm().getCollectionName(c.entry)).at(0);
        EXPECT_EQ(name->position(), Vec2(cx(), cy() - 140));
        auto* detail = labelsWith(page, dm().getCollectionDetail(c.entry)).at(0);
        // Anchored at its top edge and wrapped at 450 points, the description grows downwards,
        // away from the name above it.
        EXPECT_EQ(detail->anchor(), Vec2(0.5f, 1));
        EXPECT_EQ(detail->style().dimensions.width, 450);
        EXPECT_EQ(labelsWith(page, "回到一览　").size(), 1u);
        EXPECT_EQ(itemsOf(page, "collection/collection_sns_l.png").at(0)->position(),
                  Vec2(right() - 10, top() - 250));

        tapAt({cx(), cy() - 360});  // back
        EXPECT_EQ(cardPlaces(), (std::vector<int>{0, 5}));
    }
}

TEST_F(CollectionTest, BackRebuildsTheGridWithCurrentProgress) {
    open();
    openCard(0);
    // Progress changes while the card page is up, so the new card at place 1 shows only if going
    // back reads the state again.
    dm().setAreaOpenState(0, 3);
    tapAt({cx(), cy() - 360});
    EXPECT_EQ(cardPlaces(), (std::vector<int>{0, 1}));
}

TEST_F(CollectionTest, ReplayPlaysTheScriptThenTheMainMusic) {
    // Starts with a different tune, so that main.mp3 at the end can only come from the replay
    // having finished.
    AudioManager::getInstance().playBGM("bgm_se/op.mp3");
    open();
    openCard(0);
    tapAt({right() - 70, top() - 165});
    auto* player = screen().childByTag<Scenario>(Collection::kTagReplay);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->localZ(), Collection::kTagReplay);
    EXPECT_EQ(player->parent(), &screen());
    EXPECT_EQ(player->stepIndex(), 1u);
    EXPECT_TRUE(player->scriptUsable());
    EXPECT_EQ(hostCalls("hideHeaderBanner"), 1);
    // Opening the gallery has already shown the banner, so the check after the replay counts from
    // here.
    const int bannersBefore = hostCalls("showHeaderBanner");

    // Every tap goes to the player, even on the back button beneath it.
    int taps = 0;
    // The player removes itself when the script ends, which ends the loop. The limit of 500 taps
    // turns a script that never ends into a failure instead of a hang.
    while (screen().childByTag(Collection::kTagReplay) && taps < 500) {
        tapAt({cx(), cy() - 360});
        ++taps;
    }
    ASSERT_LT(taps, 500);
    // The card page must still be up. A tap that got through would have gone back to the grid, and
    // the next one at the same point would have pressed the home button there and asked for a
    // scene.
    EXPECT_FALSE(spritesOf(content(), "collection/collection_data_99.png").empty());
    EXPECT_EQ(audio->currentMusic(), "bgm_se/main.mp3");
    EXPECT_EQ(hostCalls("showHeaderBanner"), bannersBefore + 1);
    EXPECT_TRUE(requestedScenes().empty());
}

TEST_F(CollectionTest, SharesOpenTheDialogsAndGrantNothing) {
    dm().setAreaOpenState(3, 4);
    open();
    openCard(4);
    const struct {
        float fromRight;
        const char* view;
        const char* method;
    } shares[] = {
        {180, "collectiontwitter", "openTweetDialog"},
        {110, "collectionfacebook", "openFacebookDialog"},
        {40, "collectionline", "openLineDialog"},
    };
    for (const auto& s : shares) {
        SCOPED_TRACE(s.view);
        tapAt({right() - s.fromRight, top() - 250});
        EXPECT_TRUE(viewed(s.view));
        EXPECT_EQ(hostCalls(s.method), 1);
    }
    // Place 4 holds entry 3, which gives picture 03.
    EXPECT_EQ(std::get<std::string>(host->callsTo("openTweetDialog").at(0).args.at(1)),
              engine::FileUtils::fullPathForFilename("share/03.jpg"));
    // Shares from the gallery use the dialogs without a callback, so a report from the host finds
    // nothing to run and the coupons stay at 0.
    EXPECT_FALSE(NativeCodeLauncher::hasShareCallback());
    EXPECT_TRUE(audio->playedEffects().size() == 1);  // the card's click only
    callbackShare();
    EXPECT_EQ(dm().getCouponNum(), 0);
}

TEST_F(CollectionTest, HomeButtonShowsAnInterstitialAndReturnsToTheMainScene) {
    open();
    EXPECT_EQ(labelsWith(content(), "关闭　").size(), 1u);
    tapAt({cx(), cy() - 360});
    EXPECT_TRUE(played("bgm_se/btn.mp3"));
    EXPECT_EQ(hostCalls("showAdmobInterstitial"), 1);
    EXPECT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::Game});
    // The banner is hidden when the scene is torn down, not by the button press, so the scenes
    // have to end before the count is checked.
    runner().endScenes();
    EXPECT_EQ(hostCalls("hideHeaderBanner"), 1);
}

}  // namespace
