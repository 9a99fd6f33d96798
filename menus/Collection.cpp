/*
 * Shows the gallery of collected cards, and for each card a detail page with share buttons and a
 * replay of its event. List and detail page take turns as one content layer under kTagContent:
 * newContent() drops the old page, and the show methods fill the new one. A replay is not part of
 * that layer but a child of the screen itself, so the page beneath it stays. The header banner is
 * shown while the gallery is open and hidden during a replay and on leaving.
 */
#include "menus/Collection.h"

#include "app/audio/AudioManager.h"
#include "bridge/NativeCodeLauncher.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/StringFormat.h"
#include "state/DataManager.h"
#include "story/Scenario.h"

using namespace engine;
using namespace menu_kit;

namespace {

const char* const kShareText =
    "啊，这…就是我曾经喜欢的女孩暑假后登场的样子啊…（远目） #Sorvel 　　　　　　　　　　　";

}  // namespace

std::shared_ptr<Collection> Collection::create() {
    auto layer = std::make_shared<Collection>();
    if (!layer->init()) {
        return nullptr;
    }
    return layer;
}

std::shared_ptr<Scene> Collection::scene() {
    return sceneWith(create());
}

bool Collection::init() {
    NativeCodeLauncher::sendView("collection");
    NativeCodeLauncher::showHeaderBanner();
    frame_ = ScreenFrame::current();
    // No music of its own: the main scene's goes on.
    showList();
    return true;
}

// Hiding the banner here and not in the close button covers other ways of leaving the screen as
// well.
void Collection::onExit() {
    NativeCodeLauncher::hideHeaderBanner();
    ScreenLayer::onExit();
}

// The old page goes first, so that one child at most carries the tag and content() finds the right
// one. The reference is taken before the pointer is moved into addChild(). It holds until the next
// call, which removes the layer again.
Layer& Collection::newContent() {
    removeChildByTag(kTagContent);
    auto layer = Layer::create();
    Layer& raw = *layer;
    addChild(std::move(layer), kTagContent, kTagContent);
    return raw;
}

// Needs a page made by newContent() before it, since the result of the lookup is used without a
// check.
Node& Collection::content() {
    return *childByTag(kTagContent);
}

void Collection::showList() {
    // Has to come first: the three calls below add their parts to content().
    newContent();
    showBg();
    showHomeBtn();
    showIcon();
}

void Collection::showBg() {
    addPicture(content(), "loading/calendar_bg.jpg", {frame_.cx(), frame_.cy()});
    addPicture(content(), "collection/collection_title.png", {frame_.cx(), frame_.cy()});
}

void Collection::showHomeBtn() {
    addButton(content(),
              MenuItem::createWithFrameNames("button_1.png", "",
                                             [](MenuItem&) {
                                                 AudioManager::getInstance().playSE(kButtonSound);
                                                 NativeCodeLauncher::showInterstitial();
                                                 SceneDirectory::replace(SceneId::Game);
                                             }),
              {frame_.cx(), frame_.cy() - 360});
    addLabel(content(), makeLabel("关闭　", 26), {frame_.cx(), frame_.cy() - 365});
}

void Collection::showIcon() {
    const bool laterLap = dataManager()->getRound() > 0;
    for (int i = 0; i < kCards; ++i) {
        // Place 0 holds the opening, and each later place holds the area one below it: place 5
        // shows area 4.
        const int entry = i == 0 ? DataManager::kOpeningEntry : i - 1;
        // Places without a card stay empty: cards never close up.
        if (i > 0 && !laterLap && dataManager()->getAreaOpenState(entry) <= 2) {
            continue;
        }
        // Four cards to a row, placed by their index and not by how many were drawn. Place 5 falls
        // in column 1 of row 1, at x 315 and y top - 510.
        const int column = i % 4;
        const int row = i / 4;
        // x is counted from the screen's left edge on purpose, without the visible origin.
        const Vec2 at{175.0f + 140.0f * static_cast<float>(column),
                      frame_.top() - 340 - 170 * static_cast<float>(row)};
        if (auto* card = addButton(
                content(),
                MenuItem::createWithImages(format("collection/collection_icon_%02d.png", entry), "",
                                           [this, entry](MenuItem&) {
                                               AudioManager::getInstance().playSE(kButtonSound);
                                               showDetail(entry);
                                           }),
                at)) {
            card->setScale(0.9f);
        }
    }
}

void Collection::showDetail(int entry) {
    // This removes the list along with its cards, so going back builds the list anew from the
    // stored states.
    Layer& page = newContent();
    const float cx = frame_.cx();
    const float cy = frame_.cy();
    addPicture(page, "loading/calendar_bg.jpg", {cx, cy});
    addButton(page,
              MenuItem::createWithFrameNames("button_1.png", "",
                                             [this](MenuItem&) {
                                                 AudioManager::getInstance().playSE(kButtonSound);
                                                 removeChildByTag(kTagContent);
                                                 showList();
                                             }),
              {cx, cy - 360});
    addLabel(page, makeLabel("回到一览　", 26), {cx, cy - 365});
    addPicture(page, format("collection/collection_data_%02d.png", entry), {cx, cy + 100});
    addLabel(page, makeLabel(dataManager()->getCollectionName(entry), 26, kBrown), {cx, cy - 140});
    // Hangs from its top edge, so a long description grows downwards, away from the name.
    addLabel(page, makeLabel(dataManager()->getCollectionDetail(entry), 26, kBrown, 450),
             {cx, cy - 180}, {0.5f, 1});
    showShareBtn(page, entry);
    showPlayBtn(page, entry);
}

void Collection::showShareBtn(Node& layer, int entry) {
    logDebug("sns button========");
    const float y = frame_.top() - 250;
    const struct {
        const char* picture;
        // Distance of the button's right edge from the right edge of the screen. With the edge at
        // 640 the buttons end at 490, 560 and 630, which is 70 apart.
        float fromRight;
        void (Collection::*share)(int);
    } buttons[] = {
        {"collection/collection_sns_t.png", 150, &Collection::shareTwitter},
        {"collection/collection_sns_f.png", 80, &Collection::shareFacebook},
        {"collection/collection_sns_l.png", 10, &Collection::shareLine},
    };
    for (const auto& b : buttons) {
        auto share = b.share;
        // The method and the entry are copied into the lambda, as the table and the parameters no
        // longer exist when the press comes.
        addButton(layer,
                  MenuItem::createWithImages(
                      b.picture, "", [this, share, entry](MenuItem&) { (this->*share)(entry); }),
                  {frame_.right() - b.fromRight, y}, {1, 0.5f});
    }
}

void Collection::showPlayBtn(Node& layer, int entry) {
    logDebug("sns button========");
    addButton(layer,
              MenuItem::createWithImages("collection/collection_movie.png", "",
                                         [this, entry](MenuItem&) { replay(entry); }),
              {frame_.right() - 7, frame_.top() - 165}, {1, 0.5f});
}

void Collection::replay(int entry) {
    AudioManager::getInstance().playSE(kButtonSound);
    NativeCodeLauncher::hideHeaderBanner();
    auto player = Scenario::create();
    if (!player) {
        return;
    }
    // Entry 4 plays "event/_event_04.plist". The file is loaded before the player joins the screen
    // and is started.
    player->loadFile(format("event/_event_%02d.plist", entry));
    // Taken before the move below, which leaves the pointer empty; the screen then owns the
    // player.
    Scenario& raw = *player;
    addChild(std::move(player), kTagReplay, kTagReplay);
    // The callback runs while the gallery is on screen (the player is its child), so it
    // needs nothing of the gallery itself.
    raw.setCallBack([] {
        AudioManager::getInstance().playBGM("bgm_se/main.mp3");
        NativeCodeLauncher::showHeaderBanner();
    });
    raw.start();
}

// Uses the same pictures as the sheet in AreaSelect, chosen by the entry on show and not by the
// area waiting to be shared.
std::string Collection::getShareFilename(int entry) {
    return FileUtils::fullPathForFilename(format("share/%02d.jpg", entry));
}

void Collection::shareTwitter(int entry) {
    NativeCodeLauncher::sendView("collectiontwitter");
    // No completion function is passed here, so sharing from the gallery does not run the coupon
    // reward of AreaSelect and leaves its waiting area as it is.
    NativeCodeLauncher::openTwitterDialog(kShareText, getShareFilename(entry));
}

void Collection::shareFacebook(int entry) {
    NativeCodeLauncher::sendView("collectionfacebook");
    NativeCodeLauncher::openFacebookDialog(kShareText, getShareFilename(entry));
}

void Collection::shareLine(int entry) {
    NativeCodeLauncher::sendView("collectionline");
    NativeCodeLauncher::openLineDialog(kShareText, getShareFilename(entry));
}
