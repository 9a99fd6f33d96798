/*
 * Builds the title screen in init, then waits for taps and the back key. Saved progress in
 * DataManager decides what is drawn: the background, which bookmarks are open, and whether the
 * promotion shows. The same progress picks the next scene when the start area is tapped. Bookmarks
 * replace the scene directly, and an ending's number travels through DataManager. The
 * special-ending window is the one overlay, found again by its tag when it has to close.
 */
#include "menus/Title.h"

#include "app/audio/AudioManager.h"
#include "bridge/BuildSettings.h"
#include "bridge/NativeCodeLauncher.h"
#include "engine/base/KeyValueStore.h"
#include "engine/base/Log.h"
#include "engine/base/StringFormat.h"
#include "engine/input/KeyListener.h"
#include "play/kit/Modal.h"
#include "play/kit/Tags.h"
#include "promo/QumoAdManager.h"
#include "state/DataManager.h"

using namespace engine;
using namespace menu_kit;

namespace {

// One package id serves the install check, the store link and the name of the view that is
// reported, so the three always speak of the same app.
const std::string kCompanion(BuildSettings::kCompanionPackageId);

std::string storeLink(const std::string& packageId) {
    // The market scheme is Android's own: the system hands it to a store app, which opens the page
    // of that package.
    return "market://details?id=" + packageId;
}

}  // namespace

std::shared_ptr<Title> Title::create() {
    auto layer = std::make_shared<Title>();
    // A layer whose init fails is dropped here, so a caller gets either a fully built screen or
    // nullptr.
    if (!layer->init()) {
        return nullptr;
    }
    return layer;
}

std::shared_ptr<Scene> Title::scene() {
    return sceneWith(create());
}

bool Title::init() {
    logDebug("title");
    KeyListener keys;
    keys.onReleased = [this](int keyCode) { onKeyReleased(keyCode); };
    addKeyListener(std::move(keys));

    NativeCodeLauncher::sendView("title");
    AudioManager::getInstance().playBGM("bgm_se/talk_bgm_1.mp3");
    NativeCodeLauncher::showHeaderBanner();

    // The show methods below and the start area take their positions from this frame, so it has to
    // be read before the first of them runs.
    frame_ = ScreenFrame::current();

    showBg();
    showBookMarkTop();
    showBookMarkBottom();

    // The tappable area is centred and reaches 135 points above and below the centre. The tap
    // picture stands with its lower edge 130 points below the centre, so its foot is still inside
    // that area.
    addButton(*this, makeBlankItem({370, 270}, [this](MenuItem&) { gameStart(); }),
              {frame_.cx(), frame_.cy()}, {0.5f, 0.5f}, kMenuTag, kMenuTag);
    if (auto* tap =
            addPicture(*this, "title/title_tap.png", {frame_.cx(), frame_.cy() - 130}, {0.5f, 0})) {
        blinkForever(*tap);
    }

    // Only a bookmark asks for a replay; an ending reached by play after this is not one.
    dataManager()->setShowEndingNo(-1);
    showQumoAd();
    return true;
}

void Title::onExit() {
    // Counterpart of the banner shown in init; without it the banner would stay over the scene
    // that follows.
    NativeCodeLauncher::hideHeaderBanner();
    ScreenLayer::onExit();
}

void Title::showBg() {
    // Round 0, before any round is counted, has its own picture; every later round shares the
    // second one.
    const char* bg =
        dataManager()->getRound() < 1 ? "title/title_bg_0.jpg" : "title/title_bg_1.jpg";
    addPicture(*this, bg, {frame_.cx(), frame_.cy()});
}

// The anchor makes y the top edge of a left bookmark but the bottom edge of a right one. A closed
// left bookmark has its right edge 110 points inside the screen, so of a picture 300 wide 190
// points hang outside. In the closed case onTap is dropped, since a plain picture takes no taps.
void Title::addBookMark(const char* file, bool open, Edge edge, float y, MenuItem::Callback onTap) {
    const bool left = edge == Edge::Left;
    const Vec2 anchor = left ? Vec2{1, 1} : Vec2{0, 0};
    if (open) {
        // The whole picture shows, its outer side on the screen's edge.
        auto item = MenuItem::createWithImages(file, "", std::move(onTap));
        if (!item) {
            return;
        }
        // The width is read first because the item is moved away when the button is added.
        const float w = item->contentSize().width;
        const float x = left ? frame_.origin.x + w : frame_.right() - w;
        addButton(*this, std::move(item), {x, y}, anchor, kMenuTag, kMenuTag);
    } else {
        const float x = left ? frame_.origin.x + kClosedStrip : frame_.right() - kClosedStrip;
        addPicture(*this, file, {x, y}, anchor);
    }
}

void Title::replayEnding(int endingNo) {
    // The number must be stored before the scene changes, as the ending scene is given no
    // argument. Coming back to the title resets it to -1.
    DataManager::getInstance().setShowEndingNo(endingNo);
    SceneDirectory::replace(SceneId::Ending);
}

void Title::showBookMarkTop() {
    const float top = frame_.top();
    addBookMark("title/title_op.png", dataManager()->getOpeningFlg(), Edge::Left, top - 135,
                [](MenuItem&) { SceneDirectory::replace(SceneId::Opening); });
    addBookMark("title/title_ed_3.png", dataManager()->getViewEnding(3), Edge::Left, top - 210,
                [](MenuItem&) { replayEnding(3); });
    showSpEnding();
}

void Title::showBookMarkBottom() {
    const float bottom = frame_.origin.y;
    const char* files[] = {"title/title_ed_0.png", "title/title_ed_1.png", "title/title_ed_2.png"};
    const float ys[] = {285, 210, 135};
    for (int k = 0; k < 3; ++k) {
        // The index is captured by value, since the tap comes long after the loop has ended.
        // Ending 0 sits highest at 285 points, and each next one 75 points lower.
        addBookMark(files[k], dataManager()->getViewEnding(k), Edge::Bottom, bottom + ys[k],
                    [k](MenuItem&) { replayEnding(k); });
    }
}

void Title::showSpEnding() {
    // A missing key reads as 0, so the bookmark and its hint stay away entirely until a nonzero
    // value has been stored.
    if (KeyValueStore::shared().getInteger("key_collabo", 0) == 0) {
        return;
    }
    const float left = frame_.origin.x;
    const float top = frame_.top();
    const char* file = "title/title_ed_4.png";
    // Both conditions are needed: at least one round counted and the companion app installed. In
    // round 0 the installed check is not even made.
    const bool open = dataManager()->getRound() > 0 && NativeCodeLauncher::isInstalled(kCompanion);
    addBookMark(file, open, Edge::Left, top - 285, [](MenuItem&) { replayEnding(4); });
    if (open) {
        return;
    }
    if (auto* check =
            addPicture(*this, "title/title_ed_4_check.png", {left + 310, top - 290}, {1, 1})) {
        blinkForever(*check);
    }
    // A closed bookmark cannot be tapped itself, so this invisible rectangle lies over its strip.
    // It starts 15 points below the bookmark's top edge and opens the window that explains the
    // conditions.
    addButton(*this,
              makeBlankItem({300, 50},
                            [this](MenuItem&) {
                                AudioManager::getInstance().playSE(kButtonSound);
                                showSpEndingWindow();
                            }),
              {left, top - 300}, {0, 1});
}

void Title::showSpEndingWindow() {
    auto modal = Modal::create();
    if (!modal) {
        return;
    }
    Layer& window = *modal->getChildLayer();
    // The tag is what closeWindow searches for, so the window has to be added under it.
    addChild(modal, tags::kWindow, tags::kWindow);
    const float cx = frame_.cx();
    const float cy = frame_.cy();

    addWindowBorder(window, {550, 550}, {cx, cy});
    // The close button is also handed to the modal as its back item, which ties the back key to
    // the same action as a tap on the cross.
    modal->setBackItem(addButton(
        window,
        MenuItem::createWithFrameNames("window_x.png", "",
                                       [this](MenuItem&) {
                                           AudioManager::getInstance().playSE(kButtonSound);
                                           closeWindow();
                                       }),
        {cx + 275, cy + 275}, {1, 1}));
    addPicture(window, "common/window_sen.png", {cx, cy + 180});
    addPicture(window, "common/window_balloon_l.png", {cx, cy + 130});
    addLabel(window, makeLabel("观看特供结局吧！！　　　　　", 26, kBrown), {cx, cy + 200});
    addLabel(window, makeLabel("「意外的和那个女孩･･･！？」", 26), {cx, cy + 125});
    addLabel(window,
             makeLabel("满足以下2个条件　　　　　\n就可以开放特供结局！　　　　　　\n一定要尝试"
                       "一下哦★　　　　\n\n・观看这个游戏的结局！　　　　　　\n・DLSorvel男生"
                       "Ver.　　　　　　　",
                       26, kBrown, 0, TextAlign::Center),
             {cx, cy - 30});
    addButton(window,
              MenuItem::createWithFrameNames("window_special_bana.png", "",
                                             [this](MenuItem&) {
                                                 AudioManager::getInstance().playSE(kButtonSound);
                                                 NativeCodeLauncher::openUrl(storeLink(kCompanion));
                                                 NativeCodeLauncher::sendView(
                                                     format("collabo_%s", kCompanion.c_str()));
                                                 closeWindow();
                                             }),
              {cx, cy - 195});
}

void Title::closeWindow() {
    // With no window on the screen the lookup gives nullptr and the call does nothing.
    if (auto* modal = childByTag<Modal>(tags::kWindow)) {
        modal->close({});
    }
}

void Title::showQumoAd() {
    auto& promotion = QumoAdManager::getInstance();
    if (!promotion.checkQumoAd()) {
        logDebug("qumoad return");
        return;
    }
    if (!dataManager()->getTutorialEndFlg()) {
        return;
    }
    const QumoAd ad = promotion.getQumoAd();
    // Guards the front() below, which must not be called on an empty list.
    if (ad.imagePaths.empty()) {
        return;
    }
    // Both strings are built now and copied into the callback, because the advert is a local that
    // is gone by the time of a tap.
    const std::string link = storeLink(ad.appId);
    const std::string view = "titlequmoadclick_" + ad.appId;
    addButton(*this,
              MenuItem::createWithImages(ad.imagePaths.front(), "",
                                         [link, view](MenuItem&) {
                                             NativeCodeLauncher::openUrl(link);
                                             NativeCodeLauncher::sendView(view);
                                         }),
              {frame_.right() - 5, frame_.top() - 135}, {1, 1});
}

// The order of the tests matters. Until the opening has been seen nothing else counts. Then states
// 2 and 4 of the current area win over a due ending, and the ending wins over the rest. For
// example, state 1 in area 0 with no ending due leads to the area selection, while state 1 in area
// 3 leads to the calendar.
void Title::gameStart() {
    AudioManager::getInstance().playSE("bgm_se/titletap.mp3");
    if (!dataManager()->getOpeningFlg()) {
        NativeCodeLauncher::sendView("preopening");
        SceneDirectory::replace(SceneId::Opening, SceneTransition::crossFade(0.5));
        return;
    }
    const int area = dataManager()->getCurrentArea();
    const int state = dataManager()->getAreaOpenState(area);
    logDebug("state %d %d", state, area);
    if (state == 2) {
        SceneDirectory::replace(SceneId::Game);
    } else if (state == 4) {
        SceneDirectory::replace(SceneId::AreaSelect);
    } else if (dataManager()->ending()) {
        SceneDirectory::replace(SceneId::Ending);
    } else if (state == 1 && area == 0) {
        SceneDirectory::replace(SceneId::AreaSelect);
    } else {
        SceneDirectory::replace(SceneId::Calendar);
    }
}

void Title::onKeyReleased(int keyCode) {
    // An open window goes first, as its close button would take it away.
    if (keyCode == KeyCode::kBack && !Modal::backKey(*this)) {
        NativeCodeLauncher::showEndAd();
    }
}
