/*
 * Drives a numbered run of pages through load(), which raises page_ and then builds or alters the
 * layer under kPageTag. A call first shuts taps off, and the page has to pass control on itself:
 * showTap() opens the screen to the next tap, while a fade calls load() again once the sheet is
 * black. Pages 2, 5 to 9 and 17 work on the layer an earlier page left, so the order of the cases
 * matters. Page 14 hands over to a Scenario and goes on when its callback fires. The last page and
 * the skip button both end in startGame().
 */
#include "story/Opening.h"

#include "app/audio/AudioManager.h"
#include "bridge/NativeCodeLauncher.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/image/TextureCache.h"
#include "play/kit/EvoEffect.h"
#include "state/DataManager.h"
#include "story/Scenario.h"

using namespace engine;

namespace {

// Marks the blink action so that restartBlink can stop it without touching other actions on the
// prompt.
constexpr int kBlinkTag = 70;

const char* const kText1 =
    "鼓起了勇气邀请她一起去烟花大会了。没想到她居然会答应，我很高兴…。"
    "　　　　　　　　　　　　　然后约好的烟花大会那一天…─";
const char* const kText2 = "然后约好的烟花大会那一天…─";
const char* const kText3 = "啊啊…如果能回到那个女孩改变之前的话…　　";
const char* const kText4 =
    "8/1！？难道！？…但如果真的回来了的话…。说不定就能阻止她改变了…！"
    "　　　　　　　　　　　　　　　　　　　　";

}  // namespace

std::shared_ptr<Scene> Opening::scene() {
    return sceneWith(Opening::create());
}

std::shared_ptr<Opening> Opening::create() {
    auto layer = std::make_shared<Opening>();
    if (!layer->init()) {
        return nullptr;
    }
    return layer;
}

bool Opening::init() {
    AudioManager::getInstance().playBGM("bgm_se/op.mp3");
    NativeCodeLauncher::sendView("opening");
    NativeCodeLauncher::hideFooterBanner();
    takeGeometry();

    TouchListener touches;
    touches.onBegan = [this](const Touch& touch) { return onTouchBegan(touch); };
    touches.onEnded = [this](const Touch& touch) { onTouchEnded(touch); };
    addTouchListener(std::move(touches));

    if (auto prompt = Sprite::create("opening/op_tap.png")) {
        prompt->setAnchor({0.5f, 0});
        prompt->setPosition({cx(), visibleOrigin_.y});
        // Taken before the move below empties the pointer; from then on the layer owns the sprite.
        prompt_ = prompt.get();
        addChild(std::move(prompt), kTapPromptTag, kTapPromptTag);
        restartBlink();
    }

    // Runs after the prompt exists, so that page 1 starts with it hidden. page_ goes from 0 to 1
    // here.
    load();
    addSkip([this] { startGame(); });
    return true;
}

void Opening::onExit() {
    StoryScreen::onExit();
    // Seen once (again only from the gallery): its stills are not kept for the screens after it.
    TextureCache::shared().letGoWhenUnused("opening/");
}

bool Opening::onTouchBegan(const Touch&) {
    // False from the start of load() until showTap's timer fires, so a quick second tap cannot
    // skip a page that is still moving or fading.
    return tapAllowed_;
}

void Opening::onTouchEnded(const Touch&) {
    logDebug("load");
    load();
}

void Opening::restartBlink() {
    if (!prompt_) {
        return;
    }
    // The blink of an earlier page may still run and may have left the prompt at opacity 0.
    // Stopping it and going back to 255 starts a new cycle: 0.5 s shown, 0.5 s hidden.
    prompt_->stopActionsByTag(kBlinkTag);
    prompt_->setOpacity(255);
    auto blink = repeatForever(sequence(delay(0.5), fadeOut(0), delay(0.5), fadeIn(0)));
    blink->tag = kBlinkTag;
    prompt_->runAction(std::move(blink));
}

void Opening::showTap() {
    scheduleOnce("showTap", 0.5, [this] {
        logDebug("touch load");
        tapAllowed_ = true;
        // Taps are already open at this point, so a missing prompt picture does not hold up the
        // story.
        if (prompt_) {
            prompt_->setVisible(true);
            restartBlink();
        }
    });
}

// The page turns after 1.5 s, when the sheet is fully black: 0.5 s of waiting plus 1.0 s of fading
// in. Nothing here sets tapAllowed_, so taps stay off until the new page calls showTap().
void Opening::fade() {
    addSheet({0, 0, 0}, 0)
        ->runAction(sequence(delay(0.5), fadeIn(1.0), callBack([this] { load(); }), fadeOut(0.5),
                             removeSelf()));
}

void Opening::moveLine(float dy) {
    Node* page = stage();
    Node* strip = page ? page->childByTag(kStripTag) : nullptr;
    if (!strip) {
        showTap();  // without the strip the page is ready at once
        return;
    }
    // The next tap is possible 1.0 s after the move starts: 0.5 s of moving, then showTap's own
    // 0.5 s.
    strip->runAction(sequence(moveBy(0.5, {0, dy}), callBack([this] { showTap(); })));
}

Layer& Opening::newStage() {
    removeChildByTag(kPageTag);
    auto layer = Layer::create();
    Layer& raw = *layer;
    addChild(std::move(layer), kPageTag, kPageTag);
    return raw;
}

void Opening::startGame() {
    // Both the skip button and page 19 come here. A second call on a first viewing would find the
    // flag already set and ask for the title instead of area selection.
    if (leaving()) {
        return;
    }
    DataManager& data = DataManager::getInstance();
    if (data.getOpeningFlg()) {
        leaveTo(SceneId::Title);
    } else {
        data.setOpeningFlg(true);
        leaveTo(SceneId::AreaSelect);
    }
    // Undoes the hideFooterBanner() of init().
    NativeCodeLauncher::showFooterBanner();
}

void Opening::load() {
    tapAllowed_ = false;
    if (prompt_) {
        prompt_->setVisible(false);
    }
    ++page_;
    logDebug("load no %d", page_);

    auto addTalkCover = [this](Node& parent, int z, int tag) -> Sprite* {
        // Null when the picture cannot be had: page 4 then leaves out its text too, while page 17
        // shows its text without a cover.
        Sprite* cover = addPicture(parent, "talk/talk_cover_w.png", {cx(), top()}, z, tag);
        if (cover) {
            cover->setFlipY(true);
            cover->setAnchor({0.5f, 1});
        }
        return cover;
    };
    auto addStrip = [this](Node& parent) {
        return addPicture(parent, "opening/op_1_2.png", {cx(), cy() - 330}, kStripTag, kStripTag);
    };

    switch (page_) {
        case 1: {
            Layer& page = newStage();
            addPicture(page, "opening/op_0.jpg", {cx(), cy()}, 1, 1);
            addPicture(page, "opening/op_t_0.png", {cx(), cy()}, 3, 3);
            showTap();
            break;
        }
        case 2: {
            Node* page = stage();
            // Each way out of this case leads to showTap(), because load() has shut taps off and
            // the story would stop here otherwise.
            if (!page) {
                showTap();
                break;
            }
            page->removeChildByTag(3);
            // Goes in at 2, between the picture of page 1 at 1 and the new picture at 3.
            auto dark = ColorLayer::create({0, 0, 0, 255});
            dark->setOpacity(150);
            page->addChild(std::move(dark), 2, 2);
            Sprite* picture = addPicture(*page, "opening/op_0_0.png", {cx(), cy()}, 3, 3);
            if (!picture) {
                showTap();
                break;
            }
            // The second picture comes after 1.0 s and the tap 0.5 s later. The captured pointer
            // is valid in the callback because the action runs on that same sprite.
            picture->runAction(sequence(delay(1.0), callBack([this, picture] {
                                            picture->setTexture(
                                                TextureCache::shared().load("opening/op_0_1.png"));
                                            showTap();
                                        })));
            break;
        }
        case 3:
        case 11:
            fade();
            break;
        case 4: {
            Layer& page = newStage();
            addPicture(page, "opening/op_1_1.png", {cx(), cy()}, 4, 4);
            // At 5 the strip lies between the pictures at 4 and 6, so it slides over the one and
            // under the other.
            addStrip(page);
            addPicture(page, "opening/op_1_0.png", {cx(), cy()}, 6, 6);
            if (Sprite* cover = addTalkCover(page, 8, 8)) {
                auto text = makeText(kText1, 26, kBrown, TextAlign::Left, 450);
                text->setAnchor({0.5f, 1});
                const Size size = cover->contentSize();
                text->setPosition({size.width / 2, size.height - 50});
                // As a child of the cover, the text goes away with it when page 5 removes tag 8.
                cover->addChild(std::move(text));
            }
            showTap();
            break;
        }
        // Pages 5 to 9 move the strip that page 4 placed at cy - 330, so it stops at cy - 200, cy
        // - 65, cy + 18, cy + 138 and cy + 318. A change to one step shifts the stops after it.
        case 5:
            if (Node* page = stage()) {
                if (Node* cover = page->childByTag(8)) {
                    cover->runAction(sequence(fadeOut(0.5), removeSelf()));
                }
            }
            moveLine(130);
            break;
        case 6:
            moveLine(135);
            break;
        case 7:
            moveLine(83);
            break;
        case 8:
            moveLine(120);
            break;
        case 9:
            moveLine(180);
            break;
        case 10: {
            Layer& page = newStage();
            addPicture(page, "loading/calendar_bg.jpg", {cx(), cy()});
            addPicture(page, "debut/calendar_05.png", {cx(), cy() + 100});
            auto text = makeText(kText2, 26, kBrown);
            text->setPosition({cx(), cy() - 320});
            page.addChild(std::move(text));
            showTap();
            break;
        }
        case 12: {
            Layer& page = newStage();
            addPicture(page, "opening/op_2.jpg", {cx(), cy()});
            showTap();
            break;
        }
        case 13: {
            // The page goes at once, not under black. The sheet below does not wait for the
            // effect: page 14 follows after 1.5 s even when create() gives nothing.
            removeChildByTag(kPageTag);
            if (auto overlay = EvoEffect::create()) {
                overlay->start(99);
                addChild(std::move(overlay), kPageTag, kPageTag);
            }
            addSheet({0, 0, 0}, 0)
                ->runAction(sequence(delay(0.5), fadeIn(1.0), callBack([this] { load(); }),
                                     fadeOut(0.5), removeSelf()));
            break;
        }
        case 14: {
            removeChildByTag(kPageTag);
            const char* path = "event/_event_99.plist";
            logDebug("file %s", path);
            auto player = Scenario::create();
            // Without a player, the fade that its callback would have started leads straight to
            // page 15.
            if (!player) {
                fade();
                break;
            }
            player->loadFile(path);
            Scenario* raw = player.get();
            addChild(std::move(player), kPageTag, kPageTag);
            // May come before setCallBack: even a script that ends on this first call runs its
            // callback from a later action, which reads the callback then.
            raw->start();
            raw->setCallBack([this] {
                AudioManager::getInstance().stopBGM();
                fade();
            });
            break;
        }
        case 15: {
            Layer& page = newStage();
            auto text = makeText(kText3, 26, {255, 255, 255});
            text->setPosition({cx(), cy()});
            page.addChild(std::move(text));
            showTap();
            break;
        }
        case 16: {
            Layer& page = newStage();
            addPicture(page, "opening/op_1_1.png", {cx(), cy()});
            Sprite* strip = addPicture(page, "opening/op_1_2.png", {cx(), cy() - 330});
            addPicture(page, "opening/op_1_0.png", {cx(), cy()});
            // Ends at cy - 200, where page 5 left the strip.
            if (strip) {
                strip->runAction(
                    sequence(delay(0.5), moveBy(0.5, {0, 130}), callBack([this] { showTap(); })));
            } else {
                showTap();
            }
            break;
        }
        case 17: {
            // Draws on top of page 16, whose pictures stay.
            Node* page = stage();
            if (!page) {
                page = &newStage();
            }
            addTalkCover(*page, 0, Node::kNoTag);
            auto text = makeText(kText4, 26, kBrown, TextAlign::Left, 450);
            text->setAnchor({0.5f, 1});
            text->setPosition({cx(), top() - 30});
            page->addChild(std::move(text));
            showTap();
            break;
        }
        case 18: {
            AudioManager::getInstance().restartBGM();
            Layer& page = newStage();
            addPicture(page, "loading/calendar_bg.jpg", {cx(), cy()});
            addPicture(page, "loading/loading_calendar.png", {cx(), cy() + 100});
            auto day = makeText("1", 270, {73, 60, 40});
            day->setPosition({cx(), cy() - 70});
            page.addChild(std::move(day));
            showTap();
            break;
        }
        case 19:
            startGame();
            break;
        // Numbers past 19 build nothing, and taps stay off.
        default:
            break;
    }
}
