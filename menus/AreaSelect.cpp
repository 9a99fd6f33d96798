/*
 * Builds the area selection screen: a row for each area, a window about the area pressed, and on
 * entry either the tutorial hint or, at times, a share sheet. An area's open state in DataManager
 * drives it: showSelect draws the row by it, and pushBtn decides by it whether a window opens and
 * whether that window offers to go there. init draws the rows before it moves a state on, because
 * the animation depends on the old value. Windows are modals under one shared tag, by which
 * closeWindow and closeSheet find them.
 */
#include "menus/AreaSelect.h"

#include "app/audio/AudioManager.h"
#include "bridge/NativeCodeLauncher.h"
#include "engine/actions/Actions.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/StringFormat.h"
#include "engine/input/KeyListener.h"
#include "play/kit/Modal.h"
#include "play/kit/Tags.h"
#include "state/DataManager.h"

using namespace engine;
using namespace menu_kit;

namespace {

// Stands in for an area's name while its state is 0, and in state 1 until the reveal swaps the
// real name in.
const char* const kSecretName = "？？？？？？？";
constexpr uint8_t kStampUnderText = 90;  // the cleared stamp's opacity under the description
const char* const kShareText =
    "什、什么时候才能再见到那个女孩啊…！【无尽暑期体验　免费放置系长篇游戏】 #Sorvel "
    "　　　　　　　　　　　　　　　";

// Run by the bridge when the host reports a completed share; it may outlive this screen, so
// it touches the game state only.
void shareCompleted() {
    auto& dm = DataManager::getInstance();
    // -1 means that no share is on offer. init tests for it, so the sheet does not open again on
    // the next visit. The three coupons are the three items the sheet's text promises, and both
    // changes go into one save.
    dm.setAreaSelectSnsNo(-1);
    dm.addCouponNum(3);
    dm.save();
}

}  // namespace

std::shared_ptr<AreaSelect> AreaSelect::create() {
    auto layer = std::make_shared<AreaSelect>();
    if (!layer->init()) {
        return nullptr;
    }
    return layer;
}

std::shared_ptr<Scene> AreaSelect::scene() {
    return sceneWith(create());
}

bool AreaSelect::init() {
    // The back key closes an open window, as its close button does; otherwise it does nothing
    // here.
    KeyListener keys;
    // The handler uses this screen through its pointer, so the listener must not outlive the
    // screen.
    keys.onReleased = [this](int keyCode) {
        if (keyCode == KeyCode::kBack) {
            Modal::backKey(*this);
        }
    };
    addKeyListener(std::move(keys));

    NativeCodeLauncher::sendView("areaselect");
    // The positions below are worked out from frame_, so it must be set before the first show
    // call.
    frame_ = ScreenFrame::current();

    showBg();
    showSelect();

    if (dataManager()->getTutorialEndFlg()) {
        const int state = dataManager()->getAreaOpenState(dataManager()->getCurrentArea());
        // Only the current area moves from 3 to 4. showSelect has already read 3, so the animation
        // still plays now, and the next visit draws the stamp at rest.
        if (state == 3) {
            // The stamp animation built above is shown on this visit only.
            dataManager()->setAreaOpenState(dataManager()->getCurrentArea(), 4);
            dataManager()->save();
        }
        // The sheet needs a waiting share number and a current area that is not in state 1. In
        // that state its row is playing a three-second reveal: one second of waiting, one fading
        // out, one fading in. The number is left as it is, so the offer stays open for a later
        // visit.
        if (dataManager()->getAreaSelectSnsNo() != -1 && state != 1) {
            showShareWindow();
        }
    } else {
        showTutorialWindow();
        addTutorialArrow();
    }
    return true;
}

void AreaSelect::showBg() {
    addPicture(*this, "select/select_bg.jpg", {frame_.cx(), frame_.cy()}, {0.5f, 0.5f}, kTagBg,
               kTagBg);
    addPicture(*this, "select/select_title.png", {frame_.cx() - 80, frame_.top() - 60},
               {0.5f, 0.5f}, kTagHeading, kTagHeading);
}

// The arrow sits 80 points below the first row (top - 250 against top - 170), flipped vertically.
// It belongs to the screen and not to the tutorial window, so it stays after OK until pushBtn
// removes it.
void AreaSelect::addTutorialArrow() {
    if (auto* arrow =
            addPicture(*this, "opening/tutorial_y.png", {frame_.cx() - 100, frame_.top() - 250},
                       {0.5f, 0.5f}, kTagArrow, kTagArrow)) {
        arrow->setFlipY(true);
        blinkForever(*arrow);
    }
}

// What a row shows by state: 0 a secret name and icon, 1 the same followed by the reveal, 2 the
// plain name and icon, 3 a clear stamp and bar that are animated, 4 the same two at rest.
void AreaSelect::showSelect() {
    const float cx = frame_.cx();
    for (int d = 0; d < dataManager()->getMaxAreaNum(); ++d) {
        // Rows run downwards from 170 points below the top. Even rows have their icon on the left
        // and odd rows on the right, and the name is anchored at its icon's side so that it grows
        // towards the middle.
        const float y = frame_.top() - 170 - kRowStep * static_cast<float>(d);
        const bool even = d % 2 == 0;
        const std::string name = dataManager()->getAreaName(d);

        auto label = makeLabel(name, 30, kBrown);
        Label* nameLabel = addLabel(*this, label, {even ? cx - 150 : cx + 150, y - 8},
                                    even ? Vec2{0, 0.5f} : Vec2{1, 0.5f});
        Sprite* icon = addPicture(*this, format("select/select_icon_%02d.png", d),
                                  {even ? cx - 200 : cx + 200, y});

        const int state = dataManager()->getAreaOpenState(d);
        if (state == 0 || state == 1) {
            nameLabel->setText(kSecretName);
            Sprite* secret =
                addPicture(*this, "select/select_icon_secret.png", {even ? cx - 200 : cx + 200, y});
            // The name waits a second, fades out, is swapped while it cannot be seen, and fades
            // back in.
            if (state == 1) {
                // Hand the label its own copy of the name: the row builder's locals are gone
                // by the time the reveal comes.
                nameLabel->runAction(sequence(
                    delay(1.0), fadeOut(1.0),
                    callBack([nameLabel, name] { nameLabel->setText(name); }), fadeIn(1.0)));
                // Uses the same wait and fade as the name, so the secret picture clears from the
                // real icon beneath it as the old text goes.
                if (secret) {
                    secret->runAction(sequence(delay(1.0), fadeOut(1.0)));
                }
                logDebug("state:2 %d", d);
            }
        } else if (state == 3 || state == 4) {
            const float width = nameLabel->contentSize().width;
            // The bar starts at the name's left edge. An odd row's label is anchored on the right,
            // so its width is taken off: at cx + 150 with a width of 120, the edge is cx + 30.
            const float left = even ? nameLabel->position().x : nameLabel->position().x - width;
            if (icon) {
                const Size iconSize = icon->contentSize();
                if (Sprite* stamp = addPicture(*icon, "select/select_icon_clear.png",
                                               {iconSize.width / 2, iconSize.height / 2})) {
                    if (state == 3) {
                        // The stamp starts half as large again and invisible. After half a second
                        // fadeIn(0) shows it at once, and it shrinks to normal size as if pressed
                        // on.
                        stamp->setScale(1.5f);
                        stamp->setOpacity(0);
                        stamp->runAction(sequence(delay(0.5), fadeIn(0), scaleTo(0.5, 1.0f)));
                    }
                }
            }
            if (Sprite* bar = addPicture(*this, "select/select_clear.png",
                                         {left, nameLabel->position().y + 10}, {0, 0.5f})) {
                // Stretches the bar picture to the name's width: a name 120 wide over a picture
                // 300 wide gives 0.4.
                const float scaleX = width / bar->contentSize().width;
                if (state == 3) {
                    logDebug("label width %f", static_cast<double>(width));
                    logDebug("scale %f", static_cast<double>(scaleX));
                    // The bar starts with no width and is anchored on its left edge, so it grows
                    // to the right along the name.
                    bar->setScale(0, 1);
                    bar->runAction(scaleTo(0.5, scaleX, 1.0f));
                } else {
                    bar->setScale(scaleX, 1);
                }
            }
        }

        // One blank item 470 by 50 makes the whole row pressable, icon and name together. Rows in
        // state 0 get one too; pushBtn ignores the press.
        addButton(*this, makeBlankItem({470, 50}, [this, d](MenuItem&) { pushBtn(d); }),
                  {cx, nameLabel->position().y + 10});
    }
}

void AreaSelect::pushBtn(int area) {
    const int state = dataManager()->getAreaOpenState(area);
    if (state == 0) {
        return;
    }
    AudioManager::getInstance().playSE(kButtonSound);
    removeChildByTag(kTagArrow);
    logDebug("pushbtn %d", state);

    auto modal = Modal::create();
    if (!modal) {
        return;
    }
    Layer& window = *modal->getChildLayer();
    addChild(modal, tags::kWindow, tags::kWindow);
    const float cx = frame_.cx();
    const float cy = frame_.cy();

    addWindowBorder(window, {550, 450}, {cx, cy});
    // The close button, which also serves the back key, is added only once the tutorial has ended.
    if (dataManager()->getTutorialEndFlg()) {
        modal->setBackItem(addButton(
            window,
            MenuItem::createWithFrameNames("window_x.png", "",
                                           [this](MenuItem&) {
                                               AudioManager::getInstance().playSE(kButtonSound);
                                               closeWindow();
                                           }),
            {cx + 275, cy + 225}, {1, 1}));
    }
    addPicture(window, "common/window_sen.png", {cx, cy + 130});
    addLabel(window, makeLabel(dataManager()->getAreaName(area), 26, kBrown), {cx, cy + 150});
    Sprite* stamp = nullptr;
    // A cleared area gets a plain plate with a label where the others get the button, so go cannot
    // be started from its window.
    if (state == 3 || state == 4) {
        stamp = addPicture(window, "select/select_window_clear.png", {cx, cy});
        if (auto plate = Sprite::createWithFrameName("button_1.png")) {
            plate->setPosition({cx, cy - 150});
            window.addChild(plate);
        }
        addLabel(window, makeLabel("已确认安全　", 26), {cx, cy - 155});
    } else {
        addButton(window,
                  MenuItem::createWithFrameNames("button_0.png", "",
                                                 [this, area](MenuItem&) { go(area); }),
                  {cx, cy - 95}, {0.5f, 1});
        addLabel(window, makeLabel("去　　", 26), {cx, cy - 150});
    }
    // Wrapped at 400 points and anchored at its top, so a longer text reaches further down. A
    // stamp 100 high centred on cy reaches cy + 50, so a description taller than 50 points
    // overlaps it and the stamp is faded.
    Label* detail = addLabel(window, makeLabel(dataManager()->getAreaDetail(area), 26, kBrown, 400),
                             {cx, cy + 100}, {0.5f, 1});
    // The cleared stamp lies under the description: faded, so that the text reads over it.
    if (stamp && detail && stamp->boundingBox().intersects(detail->boundingBox())) {
        stamp->setOpacity(kStampUnderText);
    }
}

void AreaSelect::go(int area) {
    // A second press before the scene has changed stops here, so the save and the scene change are
    // done once.
    if (goPressed_) {
        logDebug("二重短信 ");
        return;
    }
    goPressed_ = true;
    AudioManager::getInstance().playSE(kButtonSound);
    // During the tutorial the main scene starts in the area the tutorial has set up.
    if (dataManager()->getTutorialEndFlg()) {
        // Stored and saved before the scene is replaced, so the choice is in place when the main
        // scene starts.
        dataManager()->setSelectOpenArea(area);
        dataManager()->save();
    }
    SceneDirectory::replace(SceneId::Game);
}

void AreaSelect::closeWindow() {
    // The area window and the tutorial window share this tag, so this serves both; with no window
    // open nothing happens.
    if (auto* modal = childByTag<Modal>(tags::kWindow)) {
        modal->close({});
    }
}

void AreaSelect::closeSheet() {
    if (auto* modal = childByTag<Modal>(tags::kWindow)) {
        modal->close2({});
    }
}

void AreaSelect::showTutorialWindow() {
    auto modal = Modal::create();
    if (!modal) {
        return;
    }
    Layer& window = *modal->getChildLayer();
    addChild(modal, tags::kWindow, tags::kWindow);
    const float cx = frame_.cx();
    const float cy = frame_.cy();

    addWindowBorder(window, {550, 350}, {cx, cy});
    addLabel(window,
             makeLabel("好，首先去箭头指的那个活动地点吧。那个女孩说不定在那里！　　　　　　　　"
                       "　　　　　　　",
                       26, kBrown, 400),
             {cx, cy + 30});
    // Its OK only closes it, so the back key may too.
    modal->setBackItem(addButton(
        window,
        MenuItem::createWithFrameNames("button_0.png", "",
                                       [this](MenuItem&) {
                                           AudioManager::getInstance().playSE(kButtonSound);
                                           closeWindow();
                                       }),
        {cx, cy - 95}));
    addLabel(window, makeLabel("OK", 26), {cx, cy - 100});
}

void AreaSelect::showShareWindow() {
    auto modal = Modal::create();
    if (!modal) {
        return;
    }
    Layer& sheet = *modal->getChildLayer();
    addChild(modal, tags::kWindow, tags::kWindow);
    // The sheet starts 500 points low and moves up by the same 500 in half a second. It ends at
    // {0, 0}, so its children are placed at their final screen positions.
    sheet.setPosition({0, -500});
    sheet.runAction(moveBy(0.5, {0, 500}));
    const float cx = frame_.cx();
    const float cy = frame_.cy();

    Sprite* bg = addPicture(sheet, "select/select_sns_bg.png", {cx, frame_.origin.y}, {0.5f, 0});
    // The close button's height follows the background picture: one 800 high puts the button's top
    // 550 above the bottom of the frame.
    const float sheetHeight = bg ? bg->contentSize().height : 0;
    modal->setBackItem(addButton(
        sheet,
        MenuItem::createWithFrameNames("window_x.png", "",
                                       [this](MenuItem&) {
                                           AudioManager::getInstance().playSE(kButtonSound);
                                           closeSheet();
                                       }),
        {frame_.right(), frame_.origin.y + sheetHeight - 250}, {1, 1}));
    // From the first completed round on, the text speaks of a new place; before that, of a new
    // memory.
    const char* message =
        dataManager()->getRound() > 0
            ? "解放了　　　　　　　\n新的活动地点★　\n\n现在的情况和朋友分享　　　\n能够GET3个加速"
              "道"
              "具!!　　　　　　　"
            : "回忆记录了　　　　　　\n新的Sorvel★　　　　　\n\n现在的情况和朋友分享　　　\n能够"
              "GET3个加速道具!!　　　　　　　";
    // Raised 12 points (with its badge) so that its last line clears the buttons beneath.
    addLabel(sheet, makeLabel(message, 24, kBrown, 0, TextAlign::Center), {cx, cy - 228});
    if (Sprite* badge = addPicture(sheet, "select/select_sns_new.png", {cx - 170, cy - 128})) {
        blinkForever(*badge);
    }
    showShareBtn(sheet);
}

void AreaSelect::showShareBtn(Node& layer) {
    logDebug("sns button========");
    const float cx = frame_.cx();
    const float y = frame_.cy() - 355;
    const struct {
        const char* picture;
        float x;
        void (AreaSelect::*share)();
    } buttons[] = {
        {"common/button_sns_t.png", cx - 140, &AreaSelect::shareTwitter},
        {"common/button_sns_f.png", cx, &AreaSelect::shareFacebook},
        {"common/button_sns_l.png", cx + 140, &AreaSelect::shareLine},
    };
    for (const auto& b : buttons) {
        // The member pointer is copied because the table is local to this method and gone by the
        // time a button is pressed.
        auto share = b.share;
        addButton(layer,
                  MenuItem::createWithImages(b.picture, "",
                                             [this, share](MenuItem&) {
                                                 (this->*share)();
                                                 // The sheet closes as soon as the share has been
                                                 // asked for, whatever its outcome. The reward
                                                 // depends on shareCompleted being run, not on this
                                                 // press.
                                                 closeSheet();
                                             }),
                  {b.x, y});
    }
}

// The picture is chosen by the waiting share number, padded to two digits: 4 gives share/04.jpg.
// It needs a number other than -1, which init checks before it opens the sheet.
std::string AreaSelect::getShareFilename() const {
    return FileUtils::fullPathForFilename(
        format("share/%02d.jpg", dataManager()->getAreaSelectSnsNo()));
}

void AreaSelect::shareTwitter() {
    NativeCodeLauncher::sendView("selecttwitter");
    // The file name is worked out before the dialog is opened, while the share number still
    // stands; shareCompleted resets that number.
    NativeCodeLauncher::openTwitterDialog(kShareText, getShareFilename(), &shareCompleted);
}

void AreaSelect::shareFacebook() {
    NativeCodeLauncher::sendView("selectfacebook");
    NativeCodeLauncher::openFacebookDialog(kShareText, getShareFilename(), &shareCompleted);
}

void AreaSelect::shareLine() {
    NativeCodeLauncher::sendView("selectline");
    NativeCodeLauncher::openLineDialog(kShareText, getShareFilename(), &shareCompleted);
}
