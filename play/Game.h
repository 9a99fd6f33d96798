#pragma once

#include <memory>
#include <string>

#include "app/nav/SceneDirectory.h"
#include "engine/base/Geometry.h"
#include "engine/physics/PhysicsBody.h"
#include "play/AdColonyAdsListener.h"
#include "play/AdColonyAgent.h"

class DataManager;

// The main scene: the area's picture, the girl, the player's figure, up to ten temptations in
// slots 4..13, the rare visitor, the header and experience bar, the menu, the fever, the
// tutorial and the reward windows. Every game fact comes from DataManager; the scene asks it
// each frame whether to spawn, renew or add temptations.
class Game : public ScreenLayer, public AdColonyAdsListener {
  public:
    // A scene with a physics world (no gravity, speed 6) holding a new main layer.
    static std::shared_ptr<engine::Scene> scene();
    // A ready layer, or nullptr when it cannot be built.
    static std::shared_ptr<Game> create();
    Game();
    ~Game() override;

    SceneId screenId() const override { return SceneId::Game; }

    // A dynamic circle of radius height - 60, mass 0.1, spin limited to 150.
    static std::unique_ptr<engine::PhysicsBody> getPhysicsBody(engine::Size size);

    // Temptations.
    void spawn();
    void initMob();
    void removeMob(int type);
    void showMob();

    // Static pictures.
    void showBg();
    void showBgUser();
    void showChara();

    // The end of the area: runs once per scene.
    void debut();

    // Status.
    void showHeader();
    void showExpProgress();
    void showRound();
    void startFever();
    void showFeverBg();

    // Menu, items and tutorial.
    void showMenu();
    void showCouponNum();
    void showItemWindow();
    void tutorial();
    void showTutorialWindow(const std::string& text);

    // Rewards.
    void showReviewBtn();
    void showReviewWindow();
    void showShareWindow();
    void showShareBtn(engine::Node* layer);
    void shareTwitter();
    void shareFacebook();
    void shareLine();
    std::string getShareFilename() const;

    // Promotion.
    void showRecommendBtn();
    void showQumoAd();

    // The rewarded-video client a build may attach (none is attached by the game).
    void setVideoClient(std::shared_ptr<AdColonyAgent> client) { videoClient_ = std::move(client); }
    void onAdColonyAdAvailabilityChange(bool success, const char* zoneId,
                                        const char* message) override;
    void onAdColonyV4VCReward(bool success, const char* name, int points) override;
    void onAdColonyAdStarted() override;
    void onAdColonyAdAttemptFinished(bool adShown) override;

    void onKeyReleased(int keyCode);
    void update(float dt) override;
    void onExit() override;

    // Seconds counted towards the next full-screen advert.
    float advertTimer() const { return advertTimer_; }
    bool debutStarted() const { return debutStarted_; }

  private:
    bool init();
    // Puts a new temptation of `type` into the slot `tag`; false when its picture is missing.
    bool placeMob(int type, int tag);
    // Takes away what a fever shows (wave, flash, burst) and puts the plain picture back.
    void removeFeverEffects();
    void share(const char* view,
               void (*open)(const std::string&, const std::string&, std::function<void()>));
    void closeWindow();
    engine::Vec2 centre() const {
        return {origin_.x + size_.width / 2, origin_.y + size_.height / 2};
    }
    // How far below its place the right-hand column (home, settings, items, the item badge and
    // the review offer) sits: 0, unless the experience bar reaches over the home button, as on
    // a screen narrower than the design; the column then starts just below the bar.
    float menuDrop();

    engine::Size size_;
    engine::Vec2 origin_;
    DataManager* state_ = nullptr;  // the singleton
    float advertTimer_ = 0;
    int currentArea_ = 0;
    std::shared_ptr<AdColonyAgent> videoClient_;
    bool debutStarted_ = false;
    bool barBuilt_ = false;  // the experience bar's parts were made (some may be missing)
    float menuDrop_ = -1;    // worked out on first use
};
