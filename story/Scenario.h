#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "engine/base/Geometry.h"
#include "engine/base/Value.h"
#include "engine/scene/ColorLayer.h"
#include "engine/scene/Layer.h"

// The story player: a dark full-window layer that plays one story script (a plist under
// event/), one step per touch, and runs its owner's callback once the last step has been
// passed. It swallows every touch that a control drawn above it does not take.
//
// Use: create(); loadFile(path); add it to the screen; start() (shows the first step at once);
// setCallBack(...) before the last step is passed.
class Scenario : public engine::ColorLayer {
  public:
    // A stored callable without arguments or result.
    using Callback = std::function<void()>;

    // Tags (and drawing order) of the stage's elements.
    enum Tag : int {
        kTagBg = 0,
        kTagLeftChara = 1,
        kTagLeftEmotion = 2,
        kTagLeftLook = 3,
        kTagDimmer = 4,
        kTagRightChara = 5,
        kTagTalkWindow = 6,
        kTagText = 7,
        kTagNamePlate = 8,
        kTagTitleCard = 9,
        kTagTapIndicator = 10,
        kTagTitleSparkle = 11,
        kTagParticle = 142,  // a child of the player itself, not of the stage
    };

    // A ready player, or nullptr when it cannot be built.
    static std::shared_ptr<Scenario> create();
    Scenario();
    ~Scenario() override;

    // Replaces any earlier callback; run on a later frame than the touch that ends the script.
    void setCallBack(Callback callback);
    // Reads the script (a name relative to the asset search paths) and builds the stage. A
    // script that is missing, breaks the format or whose background cannot be shown is logged
    // (one line) and ends at the first start(). A step picture that is missing is left out
    // when its step is shown (one line per picture and script).
    void loadFile(const std::string& path);
    // Shows the next step, or ends the script once every step has been shown.
    void start();
    // Builds the stage from the script's top-level keys (called by loadFile).
    void showBg();
    // Starts the particle burst (called when the title card arrives).
    void showParticle();

    // The layer holding every picture and text of the stage; valid while the player lives.
    engine::Layer* stage() const { return stage_.get(); }
    // The veil drawn behind the stage (black at alpha 200).
    engine::ColorLayer* shade() const { return shade_.get(); }
    // Steps already shown; the step count + 1 once the script has ended.
    std::size_t stepIndex() const { return index_; }
    // False when the loaded script breaks the format (it ends at the first start()).
    bool scriptUsable() const { return usable_; }

  private:
    bool init();
    // Logs the fault once and marks the script as ended-at-next-start.
    void rejectScript(const std::string& why);
    void finish();
    void applyStep(const engine::ValueMap& step);
    // Puts a picture under a tag of the stage; nullptr (and the picture left out) when it cannot
    // be loaded.
    engine::Node* putPicture(const std::string& file, int tag, engine::Vec2 anchor,
                             engine::Vec2 at);
    engine::Color3B fontColor() const;

    Callback callback_;
    engine::ValueMap script_;
    std::string path_;
    std::size_t index_ = 0;
    bool usable_ = false;
    bool faultLogged_ = false;
    std::set<std::string> missingReported_;  // pictures of this script already logged as missing
    engine::Size visibleSize_;
    engine::Size windowSize_;
    engine::Vec2 visibleOrigin_;
    std::shared_ptr<engine::ColorLayer> shade_;
    std::shared_ptr<engine::Layer> stage_;
};
