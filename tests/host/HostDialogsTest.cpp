#include "host/overlay/HostDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/FileUtils.h"
#include "engine/input/KeyListener.h"
#include "engine/scene/Label.h"
#include "engine/scene/SceneRunner.h"
#include "engine/scene/Sprite.h"
#include "engine/text/TextRenderer.h"
#include "host/overlay/AdvertStandIns.h"
#include "host/overlay/ShareLinks.h"
#include "host/overlay/TurnHint.h"
#include "tests/support/TestSupport.h"

namespace {

using engine::SceneRunner;

TEST(ShareLinks, SplitsTheWordsFromTheLinkAndEncodesEveryByteButTheUnreserved) {
    struct Case {
        std::string text;
        std::string words;
        std::string link;
    };
    const Case cases[] = {
        {"夏天　　　http://s.example/sorvelg/", "夏天", "http://s.example/sorvelg/"},
        {"a http://x/ b https://y/z?q=1", "a http://x/ b", "https://y/z?q=1"},
        {"只有文字　　", "只有文字", ""},
        {"https://only.example/", "", "https://only.example/"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ShareLinks::Parts parts = ShareLinks::split(c.text);
        EXPECT_EQ(parts.words, c.words);
        EXPECT_EQ(parts.link, c.link);
    }
    // Letters, digits and - . _ ~ pass as they are; other bytes become a percent sign and two
    // uppercase hex digits. Encoding goes by byte, not by character, so the three UTF-8 bytes of 猫
    // give %E7%8C%AB, and a space is %20 rather than a plus.
    EXPECT_EQ(ShareLinks::encode("aZ09-._~ \"'&=?/#%+\n猫"),
              "aZ09-._~%20%22%27%26%3D%3F%2F%23%25%2B%0A%E7%8C%AB");
    // An unknown network has no page even with a link in the text. Facebook needs a link, while
    // Twitter also takes words alone.
    EXPECT_EQ(ShareLinks::sharePage("Myspace", "x http://y/"), std::nullopt);
    EXPECT_EQ(ShareLinks::sharePage("Facebook", "no link at all"), std::nullopt);
    EXPECT_EQ(ShareLinks::sharePage("Twitter", "只有文字"),
              "https://twitter.com/intent/tweet?text=%E5%8F%AA%E6%9C%89%E6%96%87%E5%AD%97");
}

// Every label text under a node, each once (a button's caption is on both of its faces).
void collectTexts(const engine::Node& node, std::vector<std::string>& out) {
    // A node comes before its children and siblings keep their order, which the tests rely on when
    // they compare whole lists. The linear search drops repeats without disturbing that order. The
    // list is not cleared first, so callers pass an empty one.
    if (const auto* label = dynamic_cast<const engine::Label*>(&node)) {
        if (std::find(out.begin(), out.end(), label->text()) == out.end()) {
            out.push_back(label->text());
        }
    }
    for (const auto& child : node.children()) {
        collectTexts(*child, out);
    }
}

// Returns the first sprite, depth first, that has a texture. A sprite without one is passed over,
// but its children are still searched. The pointer refers into the tree and must not outlive it.
const engine::Sprite* findPicture(const engine::Node& node) {
    if (const auto* sprite = dynamic_cast<const engine::Sprite*>(&node);
        sprite && sprite->texture()) {
        return sprite;
    }
    for (const auto& child : node.children()) {
        if (const auto* found = findPicture(*child)) {
            return found;
        }
    }
    return nullptr;
}

// The game's font, a running scene that counts the touches and keys reaching it.
class HostDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::FileUtils::setSearchPaths({SORVEL_ASSET_DIR});
        auto scene = engine::Scene::create();
        engine::TouchListener touch;
        // The comma expression counts the touch and then returns true. Counting only the beginning
        // makes a whole tap add one, not two.
        touch.onBegan = [this](const engine::Touch&) { return ++sceneInput, true; };
        scene->addTouchListener(std::move(touch));
        engine::KeyListener key;
        key.onReleased = [this](int) { ++sceneInput; };
        scene->addKeyListener(std::move(key));
        runner().runFirstScene(scene);
    }
    // The runner is shared between tests and the listeners capture this fixture, so the scenes
    // have to end before the fixture is destroyed.
    void TearDown() override { runner().endScenes(); }
    static SceneRunner& runner() { return SceneRunner::shared(); }

    HostDialogs dialogs;
    // Input that got past the overlays; it stays 0 as long as a sheet keeps what it is given.
    int sceneInput = 0;
};

TEST_F(HostDialogsTest, TheShareSheetNamesTheNetworkWrapsTheWordsAndShowsThePictureNotItsPath) {
    const std::string words =
        "夏天的街上，她换上了新的衣服。　我想和大家分享这一刻，一起来看看吧！　　　　　　";
    const std::string picture = std::string(SORVEL_ASSET_DIR) + "/share/01.jpg";
    std::optional<ShareAnswer> answer;
    ASSERT_TRUE(dialogs.presentShare({"Twitter", words + "http://s.example/sorvelg/", picture},
                                     [&](ShareAnswer a) { answer = a; }));
    ASSERT_TRUE(runner().modalOverlayShown());
    const engine::Node& root = *dialogs.sheet().root();

    std::vector<std::string> texts;
    collectTexts(root, texts);
    // The words end in ideographic spaces, so the expected entry goes through split as well. The
    // link has a label of its own, and each button caption appears once thanks to collectTexts.
    EXPECT_EQ(texts, (std::vector<std::string>{"Twitter", ShareLinks::split(words).words,
                                               "http://s.example/sorvelg/", "取消", "分享"}));
    for (const std::string& text : texts) {
        EXPECT_EQ(text.find(SORVEL_ASSET_DIR), std::string::npos) << text;
        EXPECT_EQ(text.find(".jpg"), std::string::npos) << text;
    }
    // Wrapped to the sheet's width, the trailing ideographic spaces gone.
    const engine::Label& body = *dialogs.sheet().bodyLabel();
    // The layout is computed again from the label's own text and style to get at the width of each
    // line. At least two lines proves that the text was wrapped and did not merely fit.
    const auto layout = engine::TextRenderer::layout(body.text(), body.style());
    ASSERT_TRUE(layout);
    EXPECT_GE(layout->lines.size(), 2u);
    for (const auto& line : layout->lines) {
        EXPECT_LE(line.width, HostSheet::kTextWidth) << line.text;
    }
    EXPECT_FLOAT_EQ(body.contentSize().width, HostSheet::kTextWidth);
    EXPECT_FALSE(body.text().ends_with("\u3000"));
    const engine::Sprite* thumbnail = findPicture(root);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_LE(thumbnail->contentSize().width * thumbnail->scaleX(), HostSheet::kThumbnailWidth);

    // It takes every touch: one beside the panel does nothing, 取消 answers.
    runner().tap({5, 5});
    EXPECT_TRUE(dialogs.open());
    runner().tap(dialogs.sheet().cancelCentre());
    // An empty optional never equals a value, so this also fails if the callback did not run.
    EXPECT_EQ(answer, ShareAnswer::Cancel);
    EXPECT_FALSE(runner().modalOverlayShown());
    EXPECT_EQ(sceneInput, 0);

    // The same object is used again after closing, now with no link and no picture. The answer
    // still holds Cancel from before, so Complete can only come from this second callback.
    dialogs.presentShare({"LINE", "t", ""}, [&](ShareAnswer a) { answer = a; });
    runner().tap(dialogs.sheet().confirmCentre());
    EXPECT_EQ(answer, ShareAnswer::Complete);
    runner().stepFrame();  // the sheet's nodes go with the frame after the tap
    runner().tap({5, 5});
    EXPECT_EQ(sceneInput, 1) << "closed, it leaves the touches to the scene again";
}

TEST_F(HostDialogsTest, TheExitQuestionIgnoresTheReleaseThatOpenedItAndTheBackKeyCancels) {
    std::vector<bool> answers;
    dialogs.presentExit([&](bool quit) { answers.push_back(quit); });
    std::vector<std::string> texts;
    collectTexts(*dialogs.sheet().root(), texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"退出游戏？", "取消", "退出"}));
    // The game opens it on the back key's release; that same release reaches the sheet.
    runner().keyReleased(engine::KeyCode::kBack);
    EXPECT_TRUE(dialogs.open());
    // A release cancels only when its press was also seen by the open sheet; the lone release
    // above had none.
    runner().keyPressed(engine::KeyCode::kBack);
    runner().keyReleased(engine::KeyCode::kBack);
    EXPECT_EQ(answers, std::vector<bool>{false});

    dialogs.presentExit([&](bool quit) { answers.push_back(quit); });
    // A second dialog answers the open one as cancelled.
    dialogs.presentExit([&](bool quit) { answers.push_back(quit); });
    runner().tap(dialogs.sheet().confirmCentre());
    // The first false is from the back key, the second from the dialog that was replaced, the true
    // from the one confirmed: each dialog answers once.
    EXPECT_EQ(answers, (std::vector<bool>{false, false, true}));
    // The scene's key listener counts releases, so this covers the ignored release too: it did not
    // close the sheet, yet it was not passed on.
    EXPECT_EQ(sceneInput, 0);
}

TEST_F(HostDialogsTest, AdvertStandInsReadAdvertAndFollowTheVisibleArea) {
    AdvertStandIns ads;
    // The flags stand for footer, header and icon, in this order; the point is where the icon
    // goes.
    ads.update(true, false, true, {14, 942});
    EXPECT_TRUE(ads.footer()->visible());
    EXPECT_FALSE(ads.header()->visible());
    EXPECT_EQ(ads.icon()->position(), engine::Vec2(14, 942));
    std::vector<std::string> texts;
    collectTexts(*ads.footer(), texts);
    EXPECT_EQ(texts, std::vector<std::string>{"广告"});
    // A tall window crops the sides: the banner spans what shows.
    runner().setFrameSize({600, 1200});
    // A new frame size takes effect with the next scene. The end of this test relies on it: after
    // setFrameSize alone the icon stays hidden, after replaceScene and stepFrame it shows.
    runner().replaceScene(engine::Scene::create());
    runner().stepFrame();
    ads.update(true, true, false, {14, 942});
    EXPECT_FLOAT_EQ(ads.footer()->position().x, runner().visibleOrigin().x);
    EXPECT_FLOAT_EQ(ads.footer()->contentSize().width, runner().visibleSize().width);
    // The position is the banner's lower edge, one banner height under the design's top at 1024.
    EXPECT_FLOAT_EQ(ads.header()->position().y, 1024 - AdvertStandIns::kBannerHeight);
    runner().tap({384, 20});
    EXPECT_EQ(sceneInput, 0) << "the new scene has no listener; the stand-ins took nothing";
    EXPECT_FALSE(runner().modalOverlayShown());
    // The icon view's point lies left of what shows: no stand-in on the cropped side, nor in
    // the bar when the window is made wide under the running screen.
    ads.update(true, true, true, {14, 942});
    EXPECT_FALSE(ads.icon()->visible());
    runner().setFrameSize({1280, 1005});
    ads.update(true, true, true, {14, 942});
    EXPECT_FALSE(ads.icon()->visible());
    runner().replaceScene(engine::Scene::create());
    runner().stepFrame();
    ads.update(true, true, true, {14, 942});
    EXPECT_TRUE(ads.icon()->visible());
}

TEST_F(HostDialogsTest, TheTurnHintFillsTheBarsOfALowLandscapeWindowOnly) {
    TurnHint hint;
    struct Case {
        engine::Size frame;  // pixels
        float pixelsPerUnit;
        bool shown;
    };
    // The pixel figures follow from a body text of 26 units in a design 1024 units high: 390 /
    // 1024 * 26 = 9.9, and at three pixels a unit 1170 / 1024 * 26 / 3 is 9.9 again. A height of
    // 430 gives 10.9 and shows the hint, 440 gives 11.2 and does not.
    const Case cases[] = {
        {{768, 1024}, 1, false},   // the design's shape
        {{390, 844}, 1, false},    // a tall phone: bars above and below
        {{1024, 768}, 1, false},   // landscape, body text at 19.5 pixels
        {{2560, 1080}, 1, false},  // ultra-wide
        {{844, 390}, 1, true},     // a landscape phone: 9.9 pixels
        {{2532, 1170}, 3, true},   // the same phone at three pixels a unit
        {{1000, 440}, 1, false},   // 11.2 pixels: readable
        {{1000, 430}, 1, true},   {{1320, 1280}, 1, false},  // hardly landscape and tall enough
        {{431, 430}, 1, true},                               // narrow bars: the hint goes down them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.width << "x" << c.frame.height);
        runner().setFrameSize(c.frame);
        runner().replaceScene(engine::Scene::create());
        runner().stepFrame();
        hint.update(c.pixelsPerUnit);
        // Stops here on a mismatch, because the label checks below make sense only for a hint that
        // is shown.
        ASSERT_EQ(hint.shown(), c.shown);
        if (!c.shown) {
            continue;
        }
        // Each copy lies inside its bar, in the frame, and is readable.
        const engine::ScreenFit& fit = runner().fit();
        for (engine::Label* label : {hint.left(), hint.right()}) {
            const engine::Size size = label->contentSize();
            const engine::Vec2 at = label->position();
            // A label's position is its centre, so half its size to either side gives the edges.
            const float left = at.x - size.width / 2;
            const float right = at.x + size.width / 2;
            EXPECT_TRUE(right <= fit.visible.minX() || left >= fit.visible.maxX());
            EXPECT_GE(left, fit.view.minX());
            EXPECT_LE(right, fit.view.maxX());
            EXPECT_GE(at.y - size.height / 2, fit.view.minY());
            EXPECT_LE(at.y + size.height / 2, fit.view.maxY());
            // Font size times scale gives pixels; dividing by the pixels per unit gives the size
            // as seen on a dense screen.
            EXPECT_GE(label->style().fontSize * fit.scale / c.pixelsPerUnit, 10.0f);
        }
    }
}

}  // namespace
