/*
 * Checks the concrete scene node types through their public calls: the size a node takes from its
 * picture, frame, text or given values, how out-of-range values are clamped, and what creation
 * gives when a picture or font is missing. The fixture supplies a running scene, picture() and
 * frame() to register textures and atlas frames by name, and frames(n) to run n steps of 1/60 s.
 * Names are registered before a node is created from them, because the lookup happens during
 * creation. A LogCapture is opened ahead of the calls whose messages are checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/actions/Actions.h"
#include "engine/image/TextureCache.h"
#include "engine/scene/CharMapLabel.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/ColorLayer.h"
#include "engine/scene/Label.h"
#include "engine/scene/NineSliceSprite.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/ProgressBar.h"
#include "engine/scene/Sprite.h"
#include "tests/core/CoreFixture.h"
#include "tests/support/TestSupport.h"

namespace core_tests {
namespace {

using namespace engine;

using NodeKinds = CoreTest;

// The label tests need this font on the machine: their expected widths rest on its Chinese glyphs
// being as wide as the font size.
const char* const kFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

TEST_F(NodeKinds, SpritesTakeTheirSizeFromThePicture) {
    auto texture = picture("esa/area_00_1.png", 120, 90);
    auto fromFile = Sprite::create("esa/area_00_1.png");
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->kind(), NodeKind::Sprite);
    EXPECT_EQ(fromFile->contentSize(), Size(120, 90));
    EXPECT_EQ(fromFile->texture(), texture);
    EXPECT_EQ(fromFile->anchor(), Vec2(0.5f, 0.5f));

    auto atlas = picture("base0.png", 256, 256);
    // A frame is a named rectangle inside the atlas, so the sprite measures 64 by 48 while its
    // texture is still the whole 256 by 256 picture.
    frame("rare_0.png", atlas, {10, 20, 64, 48});
    auto fromFrame = Sprite::createWithFrameName("rare_0.png");
    ASSERT_TRUE(fromFrame);
    EXPECT_EQ(fromFrame->contentSize(), Size(64, 48));
    EXPECT_EQ(fromFrame->textureRect(), Rect(10, 20, 64, 48));
    EXPECT_EQ(fromFrame->texture(), atlas);

    // With no picture to measure, the size comes from the caller and texture() is null, which code
    // that reads it has to allow for.
    auto blank = Sprite::createBlank({370, 270}, {0, 0, 0});
    EXPECT_EQ(blank->texture(), nullptr);
    EXPECT_EQ(blank->contentSize(), Size(370, 270));
    EXPECT_EQ(blank->color(), (Color3B{0, 0, 0}));

    testing_support::LogCapture log;
    EXPECT_EQ(Sprite::create("AndroidHOME.png"), nullptr);
    EXPECT_EQ(Sprite::createWithFrameName("rare_9.png"), nullptr);
    EXPECT_TRUE(log.contains("AndroidHOME.png"));
    EXPECT_TRUE(log.contains("rare_9.png"));
}

TEST_F(NodeKinds, ColourLayerCoversTheWindowWithItsColourAndAlpha) {
    // The fourth number becomes the node's opacity and is not part of its colour. Without a size
    // the layer takes the window's, 768 by 1024.
    auto dark = ColorLayer::create({0, 0, 0, 150});
    EXPECT_EQ(dark->kind(), NodeKind::ColorLayer);
    EXPECT_EQ(dark->contentSize(), Size(768, 1024));
    EXPECT_EQ(dark->opacity(), 150);
    EXPECT_EQ(dark->color(), (Color3B{0, 0, 0}));
    auto sheet = ColorLayer::create({0, 0, 0, 150}, {500, 300});
    EXPECT_EQ(sheet->contentSize(), Size(500, 300));
}

TEST_F(NodeKinds, NineSliceKeepsItsBordersAndStretches) {
    auto atlas = picture("base0.png", 512, 512);
    frame("window_waku.png", atlas, {0, 0, 180, 180});
    // The second argument is the stretchable centre, not four border widths: x 60 plus width 60 in
    // a picture 180 wide leaves 180 - 120 = 60 for the right border.
    auto window = NineSliceSprite::createWithFrameName("window_waku.png", {60, 60, 60, 60});
    ASSERT_TRUE(window);
    EXPECT_EQ(window->kind(), NodeKind::NineSliceSprite);
    EXPECT_EQ(window->contentSize(), Size(180, 180));
    // The borders stay at 60 when the node grows, so at 550 the centre has to fill 550 - 120 = 430
    // each way.
    window->setContentSize({550, 550});
    EXPECT_EQ(window->contentSize(), Size(550, 550));
    EXPECT_EQ(window->leftInset(), 60);
    EXPECT_EQ(window->rightInset(), 60);
    EXPECT_EQ(window->topInset(), 60);
    EXPECT_EQ(window->bottomInset(), 60);

    picture("plate.png", 90, 30);
    // An empty centre selects the middle third each way: 90 / 3 = 30 across and 30 / 3 = 10 down.
    auto thirds = NineSliceSprite::create("plate.png", {});
    ASSERT_TRUE(thirds);
    EXPECT_EQ(thirds->centre(), Rect(30, 10, 30, 10));
    // This centre runs to 80 + 50 = 130, past the picture's width of 90. The right border would be
    // -40 and is held at zero.
    auto clamped = NineSliceSprite::create("plate.png", {80, 0, 50, 30});
    EXPECT_EQ(clamped->rightInset(), 0);

    testing_support::LogCapture log;
    EXPECT_EQ(NineSliceSprite::createWithFrameName("nope.png", {}), nullptr);
}

TEST_F(NodeKinds, ClippingNodeOwnsAStencilThatEntersWithIt) {
    picture("debut/debut_first_left_m1.png", 200, 300);
    auto stencil = Sprite::create("debut/debut_first_left_m1.png");
    stencil->setPosition({10, 0});
    auto panel = ClippingNode::create(stencil);
    panel->setAlphaThreshold(0);
    panel->setPosition({100, 200});
    EXPECT_EQ(panel->kind(), NodeKind::Clipping);
    EXPECT_EQ(panel->stencil(), stencil.get());
    EXPECT_FALSE(panel->inverted());
    EXPECT_EQ(panel->alphaThreshold(), 0);
    // The threshold has an upper bound of 1, so 3 is stored as 1.
    panel->setAlphaThreshold(3);
    EXPECT_EQ(panel->alphaThreshold(), 1);

    // The stencil was never added as a child, yet it enters and leaves the scene together with the
    // panel.
    scene->addChild(panel, 24);
    EXPECT_TRUE(stencil->running());
    // The point (100, 150) is the middle of the 200 by 300 stencil, where its anchor sits. It
    // lands on the stencil's position (10, 0) inside the panel, and the panel's (100, 200) is
    // added to that.
    Vec2 centre = panel->stencilWorldTransform().apply({100, 150});
    EXPECT_EQ(centre, Vec2(110, 200));
    panel->removeFromParent();
    EXPECT_FALSE(stencil->running());
}

TEST_F(NodeKinds, ProgressBarClampsAndShowsTheGrowingPart) {
    picture("common/main_bar_0.png", 400, 30);
    auto bar = ProgressBar::create("common/main_bar_0.png");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->kind(), NodeKind::ProgressBar);
    EXPECT_EQ(bar->contentSize(), Size(400, 30));
    bar->setType(ProgressBarType::Bar);
    EXPECT_EQ(static_cast<int>(bar->type()), 1);
    bar->setMidpoint({0, 0});
    // Growth is along x only: 25 percent of 400 gives a width of 100 while the height stays 30.
    // The midpoint's x picks the end it grows from: 0 starts at the left edge, 1 starts at 400 -
    // 100 = 300.
    bar->setChangeRate({1, 0});
    bar->setPercentage(25);
    EXPECT_EQ(bar->shownRect(), Rect(0, 0, 100, 30));
    bar->setMidpoint({1, 0});
    EXPECT_EQ(bar->shownRect(), Rect(300, 0, 100, 30));
    bar->setPercentage(140);
    EXPECT_EQ(bar->percentage(), 100);
    bar->setPercentage(-3);
    EXPECT_EQ(bar->percentage(), 0);
    EXPECT_EQ(ProgressBar::create("missing_bar.png"), nullptr);
}

TEST_F(NodeKinds, CharMapLabelMeasuresCellsAndFindsGlyphs) {
    picture("main/main_bar_number.png", 13 * 11, 21);  // '/' and 0..9
    // 47 is the character code of '/', the first cell. A glyph's cell is its code minus 47, so '0'
    // (48) is cell 1 at x 13 and '9' (57) is cell 10 at x 130.
    auto count = CharMapLabel::create("12/30", "main/main_bar_number.png", 13, 21, 47);
    ASSERT_TRUE(count);
    EXPECT_EQ(count->kind(), NodeKind::CharMapLabel);
    EXPECT_EQ(count->contentSize(), Size(65, 21));
    EXPECT_EQ(count->glyphRect('/'), Rect(0, 0, 13, 21));
    EXPECT_EQ(count->glyphRect('0'), Rect(13, 0, 13, 21));
    EXPECT_EQ(count->glyphRect('9'), Rect(130, 0, 13, 21));
    // ':' would be cell 11 at x 143, just past the picture, and '.' comes before the first cell.
    // Both give an empty rectangle.
    EXPECT_EQ(count->glyphRect(':'), Rect());
    EXPECT_EQ(count->glyphRect('.'), Rect());
    count->setText("0/120");
    EXPECT_EQ(count->contentSize(), Size(65, 21));
    // Empty text has no width but keeps the cell height of 21.
    count->setText("");
    EXPECT_EQ(count->contentSize(), Size(0, 21));
    testing_support::LogCapture log;
    EXPECT_EQ(CharMapLabel::create("1", "nope.png", 13, 21, 47), nullptr);
    // A cell width of zero is refused even though the picture exists.
    EXPECT_EQ(CharMapLabel::create("1", "main/main_bar_number.png", 0, 21, 47), nullptr);
}

TEST_F(NodeKinds, LabelSizeIsTheRenderedTextSizeAndFollowsChanges) {
    auto label = Label::create("观看", kFont, 26);
    EXPECT_EQ(label->kind(), NodeKind::Label);
    auto rendered = TextRenderer::render("观看", label->style());
    ASSERT_TRUE(rendered);
    EXPECT_EQ(label->contentSize(), rendered->contentSize);
    EXPECT_NEAR(label->contentSize().width, 52, 1);
    // Held, so that a new picture cannot take the old one's address.
    const std::shared_ptr<Texture> first = label->texture();
    ASSERT_NE(first, nullptr);
    label->setText("观看");  // unchanged: the picture is kept
    EXPECT_EQ(label->texture(), first);
    label->setText("观看特供结局吧");
    EXPECT_NEAR(label->contentSize().width, 7 * 26, 1);
    EXPECT_NE(label->texture(), first);

    TextStyle boxed = label->style();
    // Dimensions that are set fix the label's size, whatever its text measures.
    boxed.dimensions = {540, 200};
    label->setStyle(boxed);
    EXPECT_EQ(label->contentSize(), Size(540, 200));

    testing_support::LogCapture log;
    // Unlike a sprite without its picture, a label without its font is still created, with zero
    // size and a null texture.
    auto broken = Label::create("x", "fonts/none.ttf", 26);
    EXPECT_EQ(broken->contentSize(), Size());
    EXPECT_EQ(broken->texture(), nullptr);
    EXPECT_FALSE(log.lines().empty());
}

TEST_F(NodeKinds, LabelsOfOneTextAndStyleShareOnePicture) {
    auto& cache = TextureCache::shared();
    auto a = Label::create("？？？", kFont, 26);
    auto b = Label::create("？？？", kFont, 26);
    auto larger = Label::create("？？？", kFont, 30);
    // Font size and box count towards a picture's identity, so the same text at size 30 or in a
    // box gets a picture of its own.
    TextStyle boxed = a->style();
    boxed.dimensions = {200, 40};
    auto inBox = Label::create("？？？", boxed);
    ASSERT_NE(a->texture(), nullptr);
    EXPECT_EQ(b->texture(), a->texture());
    EXPECT_EQ(b->contentSize(), a->contentSize());
    EXPECT_NE(larger->texture(), a->texture());
    EXPECT_NE(inBox->texture(), a->texture());
    EXPECT_EQ(inBox->contentSize(), Size(200, 40));

    // A text nobody shows any more stays kept only when its label went, not when it changed.
    const std::string name = a->texture()->name();
    const std::string boxedName = inBox->texture()->name();
    // With b gone, a is the last user of the shared picture, so changing its text drops that
    // picture from the cache.
    b.reset();
    a->setText("好");
    EXPECT_NE(a->texture(), nullptr);
    EXPECT_EQ(cache.find(name), nullptr);
    inBox.reset();
    auto again = Label::create("？？？", boxed);
    ASSERT_NE(cache.find(boxedName), nullptr);
    EXPECT_EQ(again->texture(), cache.find(boxedName));
    EXPECT_EQ(again->contentSize(), Size(200, 40));
}

TEST_F(NodeKinds, ALabelBeyondThePictureLimitIsCutAtItsSizeNotSquashedIntoIt) {
    // Three hundred lines at size 26 come to roughly 7800, well past the limit of 4096.
    std::string tall;
    for (int i = 0; i < 300; ++i) {
        tall += "一\n";
    }
    struct Case {
        const char* name;
        std::string text;
        Size box;
    };
    const Case cases[] = {
        {"tall", tall, {}}, {"wide", std::string(300, 'W'), {}}, {"boxed", "一", {5000, 6000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened anew for each case, so that a message from an earlier case cannot satisfy this
        // one's check.
        testing_support::LogCapture log;
        TextStyle style;
        style.fontFile = kFont;
        style.fontSize = 26;
        style.dimensions = c.box;
        auto label = Label::create(c.text, style);
        ASSERT_NE(label->texture(), nullptr);
        // Drawn one point per pixel: the node is as large as the text's pixels that were kept.
        EXPECT_EQ(label->contentSize(), label->texture()->textPixels);
        EXPECT_LE(std::max(label->contentSize().width, label->contentSize().height), 4096);
        EXPECT_TRUE(log.contains("is cut"));
    }
    // Within the limit nothing changes.
    auto small = Label::create("一\n二", kFont, 26);
    EXPECT_NEAR(small->contentSize().width, 26, 1);
    EXPECT_LT(small->contentSize().height, 100);
}

TEST_F(NodeKinds, ParticleSystemStepsItsSourceAndMayRemoveItself) {
    struct Source : ParticleSource {
        // The counter belongs to the test, so it can still be read after the source is destroyed
        // along with its system.
        int* steps;
        explicit Source(int* s) : steps(s) {}
        void step(float) override { ++*steps; }
        void restart() override { *steps = 0; }
        bool finished() const override { return *steps >= 30; }
    };
    int steps = 0;
    auto burst = ParticleSystem::create(std::make_unique<Source>(&steps));
    EXPECT_EQ(burst->kind(), NodeKind::Particles);
    burst->setRemoveWhenFinished(true);
    std::weak_ptr<Node> watch = burst;
    // Moved, so that no strong reference stays here; one would keep the weak pointer from
    // expiring.
    scene->addChild(std::move(burst), 142, 142);
    // After 29 steps the source is unfinished. The 30th finishes it, and the system is gone by the
    // end of that same frame.
    frames(29);
    EXPECT_FALSE(watch.expired());
    frames(1);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(steps, 30);
}

TEST_F(NodeKinds, SceneStepsItsWorldAndNodesAttachTheirBodies) {
    struct World : SceneWorld {
        std::vector<float> steps;
        void step(float dt) override { steps.push_back(dt); }
    };
    struct Body : NodeBody {
        Journal* journal;
        explicit Body(Journal* j) : journal(j) {}
        void attached(Node&, Scene&) override { journal->add("attached"); }
        void detached(Node&) override { journal->add("detached"); }
    };
    auto world = std::make_unique<World>();
    // The scene takes ownership of the world, so a raw pointer is kept for reading the recorded
    // steps.
    World* raw = world.get();
    scene->setWorld(std::move(world));
    frames(2);
    EXPECT_EQ(raw->steps, (std::vector<float>{1.0f / 60, 1.0f / 60}));

    // Declared before the node, so that it outlives the body that writes to it.
    Journal journal;
    auto mob = Sprite::createBlank({10, 10});
    mob->setBody(std::make_unique<Body>(&journal));
    scene->addChild(mob);
    mob->removeFromParent();
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"attached", "detached"}));
}

}  // namespace
}  // namespace core_tests
