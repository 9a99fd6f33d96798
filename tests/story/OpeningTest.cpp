#include "engine/image/TextureCache.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "play/kit/EvoEffect.h"
#include "story/Opening.h"
#include "story/Scenario.h"
#include "tests/story/StoryFixture.h"

using namespace engine;
using story_test::StoryTest;

namespace {

class OpeningTest : public StoryTest {
  protected:
    void SetUp() override {
        StoryTest::SetUp();
        while (!dm().getTutorialEndFlg()) {
            dm().incTutorialState();
        }
    }
    Opening& open() {
        auto scene = Opening::scene();
        auto* opening = dynamic_cast<Opening*>(SceneDirectory::screenOf(scene.get()));
        EXPECT_NE(opening, nullptr);
        showScene(scene);
        return *opening;
    }
    Scenario* player(const Opening& opening) const {
        return opening.childByTag<Scenario>(Opening::kPageTag);
    }
    // Does what a reader does on the current page: reads the script, or waits until the page
    // takes a tap and taps. A tap before the page is ready must not turn it. Returns false
    // when the page never became ready.
    bool turn(Opening& opening) {
        if (player(opening)) {
            runner().tap({384, 600});
            frames(1);
            return true;
        }
        const int waiting = opening.pageCount();
        for (int i = 0; i < 60 * 20 && !opening.tapAllowed(); ++i) {
            frames(1);
            if (player(opening) || opening.pageCount() != waiting) {
                return true;  // a fade built the next page by itself
            }
        }
        if (!opening.tapAllowed()) {
            return false;
        }
        runner().tap({384, 600});
        const int page = opening.pageCount();
        runner().tap({384, 600});  // at once again: the new page is not ready yet
        EXPECT_EQ(opening.pageCount(), page) << "a tap turned page " << page << " too early";
        return true;
    }
    // Reads on until the page counter reaches `page` (or the opening has left).
    void readTo(Opening& opening, int page) {
        for (int i = 0; i < 400 && opening.pageCount() < page; ++i) {
            ASSERT_TRUE(turn(opening)) << "stuck on page " << opening.pageCount();
        }
    }
};

}  // namespace

TEST_F(OpeningTest, NineteenPagesOnFirstViewingEndInAreaSelection) {
    testing_support::LogCapture log;
    Opening& opening = open();
    EXPECT_EQ(audio->currentMusic(), "bgm_se/op.mp3");
    EXPECT_EQ(host->textsPassedTo("CCGATrackerSendView"), std::vector<std::string>{"opening"});
    EXPECT_EQ(host->callsTo("hideAdmobBanner").size(), 1u);
    EXPECT_EQ(opening.pageCount(), 1);
    Node* page = opening.childByTag(Opening::kPageTag);
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->childByTag(1), nullptr);
    EXPECT_NE(page->childByTag(3), nullptr);
    auto* prompt = opening.childByTag<Sprite>(Opening::kTapPromptTag);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->anchor(), (Vec2{0.5f, 0}));
    EXPECT_EQ(prompt->position(), (Vec2{384, 0}));
    EXPECT_FALSE(prompt->visible());
    seconds(0.45);
    EXPECT_FALSE(opening.tapAllowed());
    seconds(0.1);
    EXPECT_TRUE(opening.tapAllowed());
    EXPECT_TRUE(prompt->visible());

    std::vector<int> seen{1};
    float stripStart = 0;
    for (int i = 0; i < 400 && SceneDirectory::requests().empty(); ++i) {
        if (opening.pageCount() == 4 && stripStart == 0) {
            stripStart = opening.childByTag(1)->childByTag(Opening::kStripTag)->position().y;
            EXPECT_NE(opening.childByTag(1)->childByTag(8), nullptr);  // the talk cover
        }
        if (opening.pageCount() == 9 && opening.tapAllowed()) {
            Node* strip = opening.childByTag(1)->childByTag(Opening::kStripTag);
            EXPECT_FLOAT_EQ(strip->position().y, stripStart + 648);
            EXPECT_EQ(opening.childByTag(1)->childByTag(8), nullptr);
        }
        if (opening.pageCount() == 13) {
            EXPECT_NE(opening.childByTag<EvoEffect>(Opening::kPageTag), nullptr);
        }
        if (player(opening)) {
            EXPECT_EQ(opening.pageCount(), 14);
            EXPECT_FALSE(prompt->visible());
            EXPECT_TRUE(log.contains("file event/_event_99.plist"));
        }
        if (opening.pageCount() == 18 && opening.tapAllowed()) {
            // The talk music of the script comes back from its start.
            EXPECT_EQ(audio->currentMusic(), "bgm_se/talk_bgm_0.mp3");
        }
        ASSERT_TRUE(turn(opening)) << "stuck on page " << opening.pageCount();
        if (seen.back() != opening.pageCount()) {
            seen.push_back(opening.pageCount());
        }
    }
    std::vector<int> all;
    for (int p = 1; p <= 19; ++p) {
        all.push_back(p);
    }
    EXPECT_EQ(seen, all);
    EXPECT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::AreaSelect});
    EXPECT_TRUE(dm().getOpeningFlg());
    EXPECT_EQ(host->callsTo("showAdmobBanner").size(), 1u);
    // Nothing after the last page.
    frames(2);
    runner().tap({384, 600});
    EXPECT_EQ(requestedScenes().size(), 1u);
}

TEST_F(OpeningTest, ALaterViewingReturnsToTheTitle) {
    dm().setOpeningFlg(true);
    Opening& opening = open();
    readTo(opening, 19);
    EXPECT_EQ(opening.pageCount(), 19);
    EXPECT_GT(runner().time(), 15.0);
    EXPECT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::Title});
    EXPECT_TRUE(dm().getOpeningFlg());

    // Once it has gone, its stills are not kept (its story's pictures are, as other stories
    // show them again).
    auto& cache = TextureCache::shared();
    ASSERT_NE(cache.find("opening/op_2.jpg"), nullptr);
    runner().replaceScene(Scene::create());
    frames(2);
    EXPECT_EQ(cache.find("opening/op_2.jpg"), nullptr);
    EXPECT_EQ(cache.find("opening/op_1_0.png"), nullptr);
    EXPECT_NE(cache.find("debut/chara_girl.png"), nullptr);
}

TEST_F(OpeningTest, SpacesPushTheSentenceOfPageFourOntoItsOwnLine) {
    Opening& opening = open();
    auto linesOf = [](const Label& label) {
        auto layout = TextRenderer::layout(label.text(), label.style());
        EXPECT_TRUE(layout.has_value());
        std::vector<std::string> lines;
        for (const auto& line : layout ? layout->lines : std::vector<TextLine>{}) {
            lines.push_back(line.text);
        }
        return lines;
    };
    const std::string space = "\u3000";

    readTo(opening, 4);
    Node* cover = opening.childByTag(Opening::kPageTag)->childByTag(8);
    ASSERT_NE(cover, nullptr);
    ASSERT_FALSE(cover->children().empty());
    auto* text = dynamic_cast<Label*>(cover->children().front().get());
    ASSERT_NE(text, nullptr);
    const std::vector<std::string> lines = linesOf(*text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "然后约好的烟花大会那一天…─");
    for (const auto& line : lines) {
        EXPECT_NE(line.rfind(space, 0), 0u) << "a line starts with a space: " << line;
    }

    // The run at the end of page 17 still leaves its room below the text.
    readTo(opening, 17);
    Label* last = nullptr;
    for (const auto& child : opening.childByTag(Opening::kPageTag)->children()) {
        if (auto* label = dynamic_cast<Label*>(child.get())) {
            last = label;
        }
    }
    ASSERT_NE(last, nullptr);
    const std::vector<std::string> closing = linesOf(*last);
    std::string joined;
    for (const auto& line : closing) {
        joined += line;
    }
    EXPECT_EQ(joined, last->text());  // every space kept
    EXPECT_EQ(closing.back().rfind(space, 0), 0u);
    EXPECT_GT(closing.size(), 3u);
}

TEST_F(OpeningTest, SkipLeavesFromEveryPageDuringFadesAndTheScript) {
    struct Case {
        int page;
        double extra;  // seconds after reaching the page
    };
    std::vector<Case> cases;
    for (int p = 1; p <= 18; ++p) {
        cases.push_back({p, 0});
    }
    cases.push_back({3, 0.8});   // under the black of a fade
    cases.push_back({6, 0.2});   // while the strip moves
    cases.push_back({13, 1.0});  // the overlay fading out
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " +" << c.extra);
        relaunch();
        SceneDirectory::clearRequests();
        Opening& opening = open();
        readTo(opening, c.page);
        seconds(c.extra);
        ASSERT_EQ(opening.pageCount(), c.page);
        if (c.page == 14) {
            ASSERT_NE(player(opening), nullptr);
        }
        pressSkip(opening);
        EXPECT_EQ(requestedScenes(), std::vector<SceneId>{SceneId::AreaSelect});
        EXPECT_TRUE(dm().getOpeningFlg());
        pressSkip(opening);  // a second press asks for nothing more
        EXPECT_EQ(requestedScenes().size(), 1u);
    }
}
