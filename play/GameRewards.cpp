// The main scene's reward windows (review, share, rewarded video) and promotion buttons.
#include <algorithm>
#include <cstring>

#include "app/audio/AudioManager.h"
#include "bridge/BuildSettings.h"
#include "bridge/NativeCodeLauncher.h"
#include "engine/actions/Actions.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/StringFormat.h"
#include "engine/scene/Sprite.h"
#include "play/Game.h"
#include "play/kit/Modal.h"
#include "play/kit/Tags.h"
#include "play/kit/WindowParts.h"
#include "promo/QumoAdManager.h"
#include "state/DataManager.h"

using namespace engine;
using namespace window_parts;

namespace {

constexpr Color3B kGold{254, 185, 0};
// The review window's three body lines are centred this far below the window's centre, so
// that the last one clears the buttons (whose tops are 95 points below it).
constexpr float kReviewBodyY = 35;
// Between the items button and the review offer beneath it.
constexpr float kReviewGap = 4;

// The same text goes to all three networks, through share().
const char* const kShareText =
    "为了阻止喜欢的那个女孩在Sorvel，重复了数次的8月…！【无尽暑期体验　免费放置系长篇游戏】 "
    "#Sorvel 　　　　　　　　　　　　　　　　　　　　";

// A missing picture is left out and the rest of the window is still built; the caller then gets a
// null pointer.
std::shared_ptr<Sprite> addPicture(Node& parent, const char* file, Vec2 at) {
    auto picture = Sprite::create(file);
    if (picture) {
        picture->setPosition(at);
        parent.addChild(picture);
    }
    return picture;
}

void addText(Node& parent, const char* text, Color3B color, Vec2 at) {
    auto made = label(text, 26, color);
    made->setPosition(at);
    parent.addChild(made);
}

void fadeInMenu(Menu& menu) {
    menu.setOpacity(0);
    menu.runAction(fadeIn(0.5));
}

}  // namespace

// Offers coupons for a review. The button appears only with a network connection, outside the
// promotion manager's review mode and while the review flag still allows it.
void Game::showReviewBtn() {
    if (QumoAdManager::getInstance().inReview() || !state_->getReviewFlg() ||
        !NativeCodeLauncher::isNetworkConnected()) {
        return;
    }
    // A new player is not asked yet: on lap 0 the offer waits for level 2, while from lap 1 on it
    // shows at any level.
    if (state_->getRound() == 0 && state_->getLv() <= 1) {
        return;
    }
    auto picture = Sprite::create("common/main_system_r.png");
    if (!picture) {
        return;
    }
    const Size p = picture->contentSize();
    auto offer = label("评论　　　\n得到加速道具　　　　", 14, kBrown);
    // Children are placed in the picture's own coordinates, counted from its lower left corner, so
    // half its size is the middle. The text and stars then move with the picture when it becomes
    // the button.
    offer->setPosition({p.width / 2 - 3, p.height / 2 - 10});
    picture->addChild(offer);
    auto stars = label("★★★★★", 14, kGold);
    stars->setAnchor({0, 0});
    stars->setPosition({p.width / 2 + 3, p.height / 2 - 9});
    picture->addChild(stars);

    auto item = MenuItem::createWithNodes(picture, nullptr, [this](MenuItem&) {
        AudioManager::getInstance().playSE("bgm_se/btn.mp3");
        showReviewWindow();
    });
    // Anchored at its top right corner, so the position set below is the screen's right edge and
    // the button's top.
    item->setAnchor({1, 1});
    // Its top sits just below the items button (375 points under the top would put it over
    // that button's lower part).
    float top = origin_.y + size_.height - 375 - menuDrop();
    if (auto items = Sprite::create("common/main_system_item.png")) {
        const float itemsBottom =
            origin_.y + size_.height - 350 - menuDrop() - items->contentSize().height / 2;
        // The lower of the two heights wins. With the visible top at 960, no drop and an items
        // button 80 high, that button is centred at 610 and ends at 570; 960 - 375 = 585 would
        // overlap it, so the offer's top goes to 566. Without the items picture the 375 points
        // stand.
        top = std::min(top, itemsBottom - kReviewGap);
    }
    item->setPosition({origin_.x + size_.width, top});
    fadeInMenu(*addAlone(*this, std::move(item), tags::kReviewMenu, tags::kReviewMenu));
}

// Builds the window with two ways out: later closes it and leaves the offer in place, while review
// removes the offer and grants the coupons.
void Game::showReviewWindow() {
    auto modal = Modal::create();
    if (!modal) {
        return;
    }
    Layer& layer = *modal->getChildLayer();
    const Vec2 c = centre();
    addFrame(layer, {550, 400}, c);

    auto later = MenuItem::createWithFrameNames("button_1.png", "", [this](MenuItem&) {
        AudioManager::getInstance().playSE("bgm_se/btn.mp3");
        closeWindow();
    });
    if (later) {
        later->setAnchor({1, 1});
        // Anchored on the right here and on the left for the review button, both at the centre
        // line, so the two meet in the middle without overlapping whatever their widths.
        later->setPosition({c.x, c.y - 95});
        modal->setBackItem(later.get());
    }
    addAlone(layer, std::move(later));
    auto review = MenuItem::createWithFrameNames("button_0.png", "", [this](MenuItem&) {
        AudioManager::getInstance().playSE("bgm_se/btn.mp3");
        // This removes the offer's button in the main scene, not the menu whose callback is
        // running; that one belongs to the window and goes with closeWindow().
        removeChildByTag(tags::kReviewMenu, true);
        state_->setReviewFlg();
        // The five coupons are granted on the press itself, before the review page is opened, and
        // match the number promised in the window's text. The badge is refreshed after the
        // addition so that it shows the new total.
        state_->addCouponNum(5);
        showCouponNum();
        NativeCodeLauncher::showReview(std::string(BuildSettings::kPackageId));
        closeWindow();
    });
    if (review) {
        review->setAnchor({0, 1});
        review->setPosition({c.x, c.y - 95});
    }
    addAlone(layer, std::move(review));

    addPicture(layer, "common/window_sen.png", {c.x, c.y + 110});
    addPicture(layer, "common/window_balloon_l.png", {c.x, c.y + 60});
    const Color3B white{255, 255, 255};
    addText(layer, "下次吧　", white, {c.x - 115, c.y - 150});
    addText(layer, "评论　　　　", white, {c.x + 115, c.y - 150});
    addText(layer, "★★★★★", kGold, {c.x + 115, c.y - 123});
    addText(layer, "评论GET道具!!　　　　　", kBrown, {c.x, c.y + 130});
    addText(layer, "「感谢玩耍！」　　　　　　　", white, {c.x, c.y + 55});
    addText(
        layer,
        "评论分享感想，　　　　　　　　\n就能得到　　　　　　　　\n5个加速时间道具★　　　　　　　",
        kBrown, {c.x, c.y - kReviewBodyY});

    addChild(modal, tags::kWindow, tags::kWindow);
}

// Offers one coupon for sharing and, when a video is available, another way to earn one. Neither
// is granted here: shares pay in the call-back of share(), videos in onAdColonyV4VCReward().
void Game::showShareWindow() {
    auto modal = Modal::create();
    if (!modal) {
        return;
    }
    Layer& layer = *modal->getChildLayer();
    const Vec2 c = centre();
    // Read once, so that the frame, text and buttons agree with each other even if an advert event
    // changes the flag while the window is open.
    const bool video = state_->getVideoAdFlg();
    // Moves the heading, balloon and body text up together: 50 points when the watch button needs
    // room below, otherwise 30.
    const float d = video ? 50 : 30;
    // Both frames have their top at 275 above the centre: 550 / 2, or 25 + 500 / 2. The lower edge
    // is 275 below it with a video and 225 without, where the watch button's row is not needed.
    if (video) {
        addFrame(layer, {550, 550}, c);
    } else {
        // Shorter and raised, so that its top right corner stays where the close button is.
        addFrame(layer, {550, 500}, {c.x, c.y + 25});
    }
    auto close =
        MenuItem::createWithFrameNames("window_x.png", "", [this](MenuItem&) { closeWindow(); });
    if (close) {
        close->setAnchor({1, 1});
        close->setPosition({c.x + 275, c.y + 275});
        modal->setBackItem(close.get());
    }
    addAlone(layer, std::move(close));

    const Color3B white{255, 255, 255};
    addPicture(layer, "common/window_sen.png", {c.x, c.y + 110 + d});
    addPicture(layer, "common/window_balloon_l.png", {c.x, c.y + 60 + d});
    addText(layer, "得到道具吧！！　　　　　　", kBrown, {c.x, c.y + 130 + d});
    addText(layer, "「仅限喵星人出现的现在！」　　　　", white, {c.x, c.y + 55 + d});
    if (video) {
        addText(
            layer,
            "把你的想法传达给朋友　　　　　　\n并且观看了短动画，　　　\n就能得到　　　　　　　　"
            "\n1个加速时间道具★　　　　　　　",
            kBrown, {c.x, c.y - 60 + d});
    } else {
        addText(layer,
                "把你的想法传达给朋友　　　　　　\n就能得到　　　　　　　　\n1个加速时间道具★　　　"
                "　　　　",
                kBrown, {c.x, c.y - 50 + d});
    }
    showShareBtn(&layer);
    if (video) {
        auto watch = MenuItem::createWithFrameNames("button_0.png", "", [this](MenuItem&) {
            logDebug("show video");
            // No client may be attached; the press then only closes the window. With one, the
            // music is stopped before the video is requested so that the two do not sound
            // together.
            if (videoClient_) {
                AudioManager::getInstance().stopBGM();
                videoClient_->showV4VC(std::string(BuildSettings::kVideoZoneId).c_str(), false,
                                       false);
            }
            closeWindow();
        });
        if (watch) {
            watch->setPosition({c.x, c.y - 215});
        }
        addAlone(layer, std::move(watch));
        addText(layer, "看动画GET!", white, {c.x, c.y - 220});
    }
    addChild(modal, tags::kWindow, tags::kWindow);
}

// Adds the row of three share buttons to the given layer, 140 points apart around the screen's
// centre. A null layer is ignored.
void Game::showShareBtn(Node* layer) {
    logDebug("sns button========");
    if (layer == nullptr) {
        return;
    }
    const Vec2 c = centre();
    struct Network {
        const char* picture;
        float x;
        // A member function pointer lets one loop build all three buttons.
        void (Game::*share)();
    };
    const Network networks[] = {
        {"common/button_sns_t.png", c.x - 140, &Game::shareTwitter},
        {"common/button_sns_f.png", c.x, &Game::shareFacebook},
        {"common/button_sns_l.png", c.x + 140, &Game::shareLine},
    };
    for (const Network& n : networks) {
        // Copied out because the callback runs long after this function's local table is gone.
        auto share = n.share;
        auto item = MenuItem::createWithImages(n.picture, n.picture, [this, share](MenuItem&) {
            (this->*share)();
            // The window closes without waiting for the dialog's outcome. The reward does not
            // depend on it, since share() hands over its own call-back.
            closeWindow();
        });
        if (item) {
            item->setPosition({n.x, c.y - 125});
        }
        addAlone(*layer, std::move(item));
    }
}

// The number is padded to two digits, so area 3 gives share/03.jpg. The area is asked for anew on
// each call, so two calls may name different pictures.
std::string Game::getShareFilename() const {
    return FileUtils::fullPathForFilename(
        format("share/%02d.jpg", state_->getRandomClearAreaNum()));
}

// Shared path of the three networks: records the view, picks a picture and opens the given dialog.
// The layer must be owned by a shared_ptr, as it is when made by create(), because
// shared_from_this() throws otherwise.
void Game::share(const char* view,
                 void (*open)(const std::string&, const std::string&, std::function<void()>)) {
    NativeCodeLauncher::sendView(view);
    const std::string picture = getShareFilename();
    // The bridge keeps the call-back beyond this scene: it must not reach a destroyed layer.
    std::weak_ptr<Game> self = std::static_pointer_cast<Game>(shared_from_this());
    open(kShareText, picture, [self] {
        // The singleton is fetched here rather than through state_, which belongs to a layer that
        // may be gone. The coupon is therefore added and saved even after the scene has changed;
        // only the badge needs the layer.
        DataManager& state = DataManager::getInstance();
        state.addCouponNum(1);
        state.save();
        if (auto game = self.lock()) {
            game->showCouponNum();
        }
    });
}

void Game::shareTwitter() {
    share("maintwitter", &NativeCodeLauncher::openTwitterDialog);
}

void Game::shareFacebook() {
    share("mainfacebook", &NativeCodeLauncher::openFacebookDialog);
}

void Game::shareLine() {
    share("mainline", &NativeCodeLauncher::openLineDialog);
}

// Only good news for this game's own zone changes anything: it turns on the video offer for the
// next share window. Other zones and failures leave the flag as it is.
void Game::onAdColonyAdAvailabilityChange(bool success, const char* zoneId, const char* message) {
    logDebug("onAdColonyAdAvailabilityChange, success : %d, zoneID: %s msg : %s", success ? 1 : 0,
             zoneId ? zoneId : "", message ? message : "");
    // The null test has to come before the comparison, which reads zoneId as a string.
    if (success && zoneId != nullptr && BuildSettings::kVideoZoneId == zoneId) {
        state_->setVideoAdFlg(true);
    }
}

void Game::onAdColonyAdStarted() {
    logDebug("onAdColonyAdStarted");
    // The available video is now used up, so share windows opened from here on leave out the offer
    // until availability is reported again.
    state_->setVideoAdFlg(false);
}

// Pays one coupon for a successful video. The name and points are only logged, so a report of 10
// points still gives one coupon.
void Game::onAdColonyV4VCReward(bool success, const char* name, int points) {
    logDebug("onAdColonyV4VCReward, success:%d name:%s points:%d", success ? 1 : 0,
             name ? name : "", points);
    if (!success) {
        return;
    }
    // The watch button stopped the music before the video.
    AudioManager::getInstance().restartBGM();
    logDebug("video reward: one coupon");
    // Saved before the display is touched, so the stored total already includes the reward when
    // the badge is refreshed.
    state_->addCouponNum(1);
    state_->save();
    showCouponNum();
}

// Only logs. The reward arrives through onAdColonyV4VCReward(), so an attempt that ends here gives
// nothing by itself.
void Game::onAdColonyAdAttemptFinished(bool adShown) {
    logDebug("onAdColonyAdAttemptFinished adShown:%d", adShown ? 1 : 0);
}

void Game::showRecommendBtn() {
    auto item = pressableFrame("main_system_wall.png", [](MenuItem&) {
        NativeCodeLauncher::sendView("recommend");
        AudioManager::getInstance().playSE("bgm_se/btn.mp3");
        NativeCodeLauncher::openUrl(std::string(BuildSettings::kStorePageUrl));
    });
    if (item) {
        item->setPosition({origin_.x + 60, origin_.y + size_.height - 250});
    }
    fadeInMenu(*addAlone(*this, std::move(item), tags::kRecommendMenu, tags::kRecommendMenu));
}

// Puts a promoted app's picture under the recommend button once the tutorial is over. It gives up
// quietly when there is nothing to promote, the advert lists no picture or the picture cannot be
// loaded.
void Game::showQumoAd() {
    QumoAdManager& promo = QumoAdManager::getInstance();
    if (!promo.checkQumoAd2()) {
        logDebug("qumoad return");
        return;
    }
    if (!state_->getTutorialEndFlg()) {
        return;
    }
    const QumoAd ad = promo.getQumoAd2();
    if (ad.imagePaths.empty()) {
        return;
    }
    // Only the first picture of the advert is used; the test above ensures that there is one.
    auto picture = Sprite::create(ad.imagePaths.front());
    if (!picture) {
        return;
    }
    const std::string link = "market://details?id=" + ad.appId;
    // The link and the advert are captured by value, because both are locals that end with this
    // function while the button lives on. The app id also goes into the recorded view, so presses
    // are counted per app.
    auto item = MenuItem::createWithNodes(picture, nullptr, [link, ad](MenuItem&) {
        NativeCodeLauncher::openUrl(link);
        NativeCodeLauncher::sendView("mainqumoadclick_" + ad.appId);
    });
    // On the left side, 100 points below the recommend button. This column does not use
    // menuDrop(), which is worked out for the right side only.
    item->setPosition({origin_.x + 60, origin_.y + size_.height - 350});
    fadeInMenu(*addAlone(*this, std::move(item), tags::kPromoMenu, tags::kPromoMenu));
}
