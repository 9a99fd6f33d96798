// The main scene's menu, item badge, item window and first-play tutorial.
#include <algorithm>

#include "app/audio/AudioManager.h"
#include "bridge/NativeCodeLauncher.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/base/StringFormat.h"
#include "engine/nodephysics/NodePhysics.h"
#include "engine/scene/Sprite.h"
#include "play/Game.h"
#include "play/Mob.h"
#include "play/kit/Modal.h"
#include "play/kit/Tags.h"
#include "play/kit/WindowParts.h"
#include "state/DataManager.h"

using namespace engine;
using namespace window_parts;

namespace {

// Between the experience bar and a menu button moved below it.
constexpr float kMenuGap = 6;

// The tutorial's temptations fill the first six slots.
constexpr int kTutorialFirstSlot = tags::kFirstSlot;
// Inclusive, so the range holds six slots, one for each entry of types in tutorial(). A change to
// one must be matched in the other, because step 2 watches exactly this range.
constexpr int kTutorialLastSlot = tags::kFirstSlot + 5;

const char* const kTutorialTextA =
    "找到了…！趁现在阻止所有诱惑那个女孩改变的语言…！总之先都打掉吧…。"
    "　　　　　　　　　　　　　　　　　　　　　　　　　";
const char* const kTutorialTextB =
    "诱惑击破！\n但是在那个女孩的好奇心停止之前不能大意…。诱惑还会再出现的，过一会再来看看吧！"
    "　　　　　　　　　　　　　　　　　　　";
const char* const kTutorialTextC =
    "★教程结束★　　　　　\n\n为了纪念赠送1个加速时间道具♪　　　　　　　　　　　　　　　　";

// A window closes once: its buttons stop answering as soon as one of them closes it.
void disableButtons(Modal& modal) {
    // Only direct children of the window's layer are looked at. The cast picks out the menus and
    // passes over frames, pictures and labels.
    for (const auto& child : modal.getChildLayer()->children()) {
        if (auto* menu = dynamic_cast<Menu*>(child.get())) {
            menu->setEnabled(false);
        }
    }
}

// Opacity is set to 0 first, so that the menu is not seen at full strength before its half-second
// fade begins.
void fadeInMenu(Menu& menu) {
    menu.setOpacity(0);
    menu.runAction(fadeIn(0.5));
}

}  // namespace

// Works out the drop once and keeps it, so that every element of the column shifts by the same
// amount. The home button stands for the column: its undropped rectangle is tested against the
// bar's frame. With the visible top at 960 and a button 80 high, it spans 770 to 850. If the bar's
// lower edge is at 800, the drop is 850 - (800 - 6) = 56 and the button's top lands at 794.
float Game::menuDrop() {
    if (menuDrop_ >= 0) {
        return menuDrop_;
    }
    // Stored before the checks, so an early return also settles the drop at 0 for the life of this
    // layer. The bar must therefore be built by showExpProgress() before the first element that
    // asks for the drop.
    menuDrop_ = 0;
    const Node* bar = childByTag(tags::kBarFrame);
    // Loaded only to learn the picture's size; it is not added to the scene.
    auto home = Sprite::create("common/main_system_home.png");
    if (bar == nullptr || !home) {
        return menuDrop_;
    }
    const Size s = home->contentSize();
    const Rect place{origin_.x + size_.width - 60 - s.width / 2,
                     origin_.y + size_.height - 150 - s.height / 2, s.width, s.height};
    const Rect reach = bar->boundingBox();
    // The overlap has to be in both directions. On a wide enough screen the bar ends to the left
    // of the button and the drop stays 0, even when their heights coincide.
    if (place.intersects(reach)) {
        menuDrop_ = std::max(0.0f, place.maxY() - (reach.minY() - kMenuGap));
        logDebug("the menu goes %g points down, below the bar", static_cast<double>(menuDrop_));
    }
    return menuDrop_;
}

// May be called repeatedly: it waits for the end of the tutorial, and the home menu's tag then
// stands for all four buttons, so a second call adds nothing.
void Game::showMenu() {
    if (!state_->getTutorialEndFlg() || childByTag(tags::kHomeMenu) != nullptr) {
        return;
    }
    const float right = origin_.x + size_.width - 60;
    // Taking the drop off here moves home, settings and items together and keeps their spacing of
    // 100 points. The gallery button does not use this value and stays put.
    const float top = origin_.y + size_.height - menuDrop();
    struct Button {
        const char* picture;
        Vec2 at;
        int tag;
        MenuItem::Callback press;
    };
    const Button buttons[] = {
        {"common/main_system_home.png",
         {right, top - 150},
         tags::kHomeMenu,
         [](MenuItem&) {
             AudioManager::getInstance().playSE("bgm_se/btn.mp3");
             SceneDirectory::replace(SceneId::Title);
         }},
        {"common/main_system_set.png",
         {right, top - 250},
         tags::kSettingsMenu,
         [](MenuItem&) {
             logDebug("setting");
             AudioManager::getInstance().playSE("bgm_se/btn.mp3");
             SceneDirectory::replace(SceneId::Setting);
         }},
        {"common/main_system_item.png",
         {right, top - 350},
         tags::kItemsMenu,
         [this](MenuItem&) {
             logDebug("item");
             // During a fever the press is ignored without a sound, so the item window cannot be
             // opened from here while one is running.
             if (state_->getFeverFlg()) {
                 return;
             }
             AudioManager::getInstance().playSE("bgm_se/btn.mp3");
             showItemWindow();
         }},
        // The gallery button sits at a fixed height above the design bottom.
        {"common/main_collection.png",
         {origin_.x + size_.width - 120, 180},
         tags::kGalleryMenu,
         [](MenuItem&) {
             AudioManager::getInstance().playSE("bgm_se/btn.mp3");
             SceneDirectory::replace(SceneId::Collection);
         }},
    };
    for (const Button& b : buttons) {
        auto item = pressableImage(b.picture, b.press);
        if (item) {
            item->setPosition(b.at);
        }
        fadeInMenu(*addAlone(*this, std::move(item), b.tag, b.tag));
    }
}

// Creates the number and its badge on the first call and updates them afterwards. Both are made
// even with no coupons, as an empty text and a hidden badge, so that a later call only has to
// change them: 0 gives an empty text, 3 gives "3" with the badge visible.
void Game::showCouponNum() {
    const int n = state_->getCouponNum();
    const std::string text = n < 1 ? std::string() : toString(n);
    if (auto* count = childByTag<Label>(tags::kCouponCount)) {
        count->setText(text);
        // Tested separately from the number, since the badge is absent when its picture could not
        // be loaded.
        if (Node* badge = childByTag(tags::kCouponBadge)) {
            badge->setVisible(n > 0);
        }
        return;
    }
    // This is 40 points right of and 30 above the centre of the items button, so the same drop
    // must be applied here to keep the badge on it.
    const Vec2 p{origin_.x + size_.width - 20, origin_.y + size_.height - 320 - menuDrop()};
    auto count = label(text, 24);
    count->setPosition({p.x, p.y - 5});
    count->setOpacity(0);
    count->runAction(fadeIn(0.5));
    addChild(count, tags::kCouponCount, tags::kCouponCount);
    if (auto badge = Sprite::create("common/main_system_item_badge.png")) {
        badge->setPosition(p);
        badge->setOpacity(0);
        badge->runAction(fadeIn(0.5));
        badge->setVisible(n >= 1);
        addChild(badge, tags::kCouponBadge, tags::kCouponBadge);
    }
}

// Finds the window by its tag, so button callbacks need no handle to it, and does nothing when
// none is open. The buttons are disabled before close() so that another press cannot run a
// callback twice, for instance spending a second coupon.
void Game::closeWindow() {
    if (auto* modal = childByTag<Modal>(tags::kWindow)) {
        disableButtons(*modal);
        modal->close(nullptr);
    }
}

void Game::showItemWindow() {
    auto modal = Modal::create();
    if (!modal) {
        return;
    }
    Layer& layer = *modal->getChildLayer();
    const Vec2 c = centre();
    addFrame(layer, {550, 400}, c);

    auto close = MenuItem::createWithFrameNames("window_x.png", "", [this](MenuItem&) {
        AudioManager::getInstance().playSE("bgm_se/btn.mp3");
        NativeCodeLauncher::showInterstitial();
        closeWindow();
    });
    if (close) {
        close->setAnchor({1, 1});
        // The frame is 550 by 400 around the centre, so half of each, 275 and 200, puts the
        // button's top right corner on the frame's corner.
        close->setPosition({c.x + 275, c.y + 200});
        modal->setBackItem(close.get());
    }
    addAlone(layer, std::move(close));

    if (auto item = Sprite::create("main/window_item.png")) {
        item->setPosition({c.x, c.y + 30});
        layer.addChild(item);
    }
    auto count = label(toString(state_->getCouponNum()), 30, kBrown);
    count->setPosition({c.x + 90, c.y - 10});
    layer.addChild(count, 1, 1);

    // Weak, so that the button's callback does not keep the label alive and can tell when it is
    // gone.
    std::weak_ptr<Label> countHandle = count;
    auto use = MenuItem::createWithFrameNames("button_0.png", "", [this, countHandle](MenuItem&) {
        if (state_->getCouponNum() > 0) {
            // With a fever already running, no coupon is taken and the window simply closes.
            // Otherwise the coupon is taken first, the badge is refreshed and then the fever
            // starts.
            if (!state_->getFeverFlg()) {
                state_->subCouponNum();
                showCouponNum();
                startFever();
            }
            closeWindow();
            return;
        }
        // Reached only with no coupons. The window stays open, and the number turns red and
        // stretches twice, 0.2 seconds each time, before going back to brown.
        AudioManager::getInstance().playSE("bgm_se/error.mp3");
        if (auto shaken = countHandle.lock()) {
            shaken->setColor({255, 0, 0});
            Label* raw = shaken.get();  // the action is the label's own
            shaken->runAction(
                sequence(repeat(sequence(scaleTo(0.1, 1.0f, 1.2f), scaleTo(0.1, 1.0f, 1.0f)), 2),
                         callBack([raw] { raw->setColor(kBrown); })));
        }
    });
    if (use) {
        use->setAnchor({0.5f, 1});
        use->setPosition({c.x, c.y - 95});
    }
    addAlone(layer, std::move(use));
    auto useText = label("使用", 26);
    useText->setPosition({c.x, c.y - 150});
    layer.addChild(useText);

    addChild(modal, tags::kWindow, tags::kWindow);
}

// Shows one text with an OK button as its only control. The tutorial's state is raised once the
// window has closed, and that is what lets tutorial() leave the waiting step it entered on opening
// the window.
void Game::showTutorialWindow(const std::string& text) {
    auto modal = Modal::create();
    if (!modal) {
        return;
    }
    Layer& layer = *modal->getChildLayer();
    const Vec2 c = centre();
    addFrame(layer, {550, 350}, c);
    auto body = label(text, 26, kBrown, 400);
    body->setAnchor({0.5f, 0.5f});
    body->setPosition({c.x, c.y + 30});
    layer.addChild(body);

    // The modal holds the button and the button holds this callback, so a strong handle would form
    // a cycle and the window would not be freed.
    std::weak_ptr<Modal> handle = modal;
    auto ok = MenuItem::createWithFrameNames("button_0.png", "", [handle](MenuItem&) {
        AudioManager::getInstance().playSE("bgm_se/btn.mp3");
        if (auto window = handle.lock()) {
            // A second press before the window is gone would raise the state twice and skip a
            // step.
            disableButtons(*window);
            window->close([] { DataManager::getInstance().incTutorialState(); });
        }
    });
    if (ok) {
        ok->setPosition({c.x, c.y - 95});
    }
    addAlone(layer, std::move(ok));
    auto okText = label("OK", 26);
    okText->setPosition({c.x, c.y - 100});
    layer.addChild(okText);

    addChild(modal, tags::kWindow, tags::kWindow);
}

// Performs at most one step per call and is meant to be called repeatedly. Steps that open a
// window raise the state at once, so the next call does not open another, and the OK button raises
// it again. The run is 0 (first window), 1 (wait), 2 (until the slots are empty), 3 (second
// window), 4 (wait), 5 (last window and gift), 6 (wait), then 7, which does nothing.
void Game::tutorial() {
    const int stateNo = state_->getTutorialState();
    logDebug("ts = %d %d", stateNo, state_->getCurrentMobNum());
    switch (stateNo) {
        case 0: {
            showTutorialWindow(kTutorialTextA);
            const int types[] = {0, 0, 1, 1, 2, 2};
            int tag = kTutorialFirstSlot;
            // Two temptations of each type 0, 1 and 2 go into consecutive slots. The result of
            // placeMob() is not needed: a slot left empty by a missing picture counts as cleared
            // in step 2, so the tutorial does not get stuck.
            for (int type : types) {
                placeMob(type, tag++);
            }
            state_->incTutorialState();
            break;
        }
        case 2: {
            // One occupied slot is enough to stay in this step; the state moves on only when all
            // six are empty.
            for (int tag = kTutorialFirstSlot; tag <= kTutorialLastSlot; ++tag) {
                if (childByTag(tag) != nullptr) {
                    return;
                }
            }
            state_->incTutorialState();
            break;
        }
        case 3:
            showTutorialWindow(kTutorialTextB);
            state_->incTutorialState();
            break;
        case 5:
            showTutorialWindow(kTutorialTextC);
            NativeCodeLauncher::sendView("tutorialend");
            // Raised before showMenu(), which returns at once while the tutorial counts as
            // unfinished. Likewise the coupon is added before showCouponNum() so that the badge
            // shows it, and save() comes after all these changes.
            state_->incTutorialState();
            state_->addCouponNum(1);
            showMenu();
            showCouponNum();
            // Starts the hour before the first rare visitor.
            state_->getRareSpawnFlg();
            state_->save();
            break;
        default:
            break;  // waiting for an OK button
    }
}
