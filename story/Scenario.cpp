/*
 * Plays a plist script as a series of changes to one stage. loadFile() checks the script and lets
 * showBg() build the fixed parts; start() then applies one step per call and turns to finish()
 * when none is left. Touches and the owner both come in through start(), and index_ records the
 * progress. A script that fails a check has usable_ false and counts as having no steps, so it
 * still reaches finish() and the owner's callback instead of leaving the owner waiting.
 */
#include "story/Scenario.h"

#include "app/audio/AudioManager.h"
#include "engine/actions/Actions.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Plist.h"
#include "engine/particles/ParticleNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/SceneRunner.h"
#include "engine/scene/Sprite.h"
#include "utils/Utils.h"

using namespace engine;

namespace {

constexpr uint8_t kVeilAlpha = 200;
constexpr uint8_t kDimmerAlpha = 150;
constexpr const char* kFont = "fonts/boku2bold.ttf";
constexpr double kLeaveDelay = 0.6;

// loadFile checks that these are present; talkbg and title may be absent, and showBg then leaves
// out their pictures.
const char* const kRequiredKeys[] = {"bg", "fontcolor_r", "fontcolor_g", "fontcolor_b", "scenario"};

// An absent key and an empty value give the same result. applyStep asks for the key first, because
// there the two differ.
std::string textOf(const ValueMap& map, const char* key) {
    auto it = map.find(key);
    return it == map.end() ? std::string() : it->second.asString();
}

}  // namespace

Scenario::Scenario() : ColorLayer({0, 0, 0, 255}) {}

Scenario::~Scenario() = default;

std::shared_ptr<Scenario> Scenario::create() {
    auto player = std::make_shared<Scenario>();
    if (!player->init()) {
        return nullptr;
    }
    return player;
}

bool Scenario::init() {
    // Opacity cascades, so the darkening is a veil behind the stage; the player itself stays
    // opaque (and draws nothing) so that the stage's pictures keep their full strength.
    setContentSize({0, 0});
    shade_ = ColorLayer::create({0, 0, 0, kVeilAlpha});
    addChild(shade_, -1);

    auto& runner = SceneRunner::shared();
    visibleSize_ = runner.visibleSize();
    windowSize_ = runner.windowSize();
    visibleOrigin_ = runner.visibleOrigin();

    TouchListener touches;
    touches.swallowsTouches = true;
    touches.onBegan = [this](const Touch&) {
        logDebug("modal ontouchbegan");
        // The step changes when the touch goes down, not when it is lifted.
        start();
        return true;
    };
    addTouchListener(std::move(touches));

    stage_ = Layer::create();
    addChild(stage_);
    return true;
}

void Scenario::setCallBack(Callback callback) {
    callback_ = std::move(callback);
}

void Scenario::rejectScript(const std::string& why) {
    usable_ = false;
    // loadFile clears this flag, so a later script can log its own fault.
    if (!faultLogged_) {
        faultLogged_ = true;
        logWarning("story script %s: %s; ending it", path_.c_str(), why.c_str());
    }
}

void Scenario::loadFile(const std::string& path) {
    path_ = path;
    // Everything of an earlier script goes first, so that each early return below leaves a bare
    // stage and a script that counts as unusable.
    script_.clear();
    usable_ = false;
    faultLogged_ = false;
    missingReported_.clear();
    stage_->removeAllChildren();

    const std::string full = FileUtils::fullPathForFilename(path);
    if (full.empty()) {
        rejectScript("not found");
        return;
    }
    Plist::LoadResult read = Plist::load(full);
    if (read.status != Plist::Status::Ok || read.root.type() != Value::Type::Map) {
        rejectScript("not a dictionary plist");
        return;
    }
    script_ = read.root.asMap();
    for (const char* key : kRequiredKeys) {
        if (!script_.count(key)) {
            rejectScript(std::string("no key ") + key);
            return;
        }
    }
    // The loop above has proved the key present, so operator[] adds no entry here.
    const Value& steps = script_["scenario"];
    if (steps.type() != Value::Type::Array || steps.asArray().empty()) {
        rejectScript("no steps");
        return;
    }
    // Without its background there is no stage to play on. A missing step picture only
    // leaves that element out when its step is shown.
    const std::string bg = "debut/" + textOf(script_, "bg");
    if (FileUtils::fullPathForFilename(bg).empty()) {
        rejectScript("missing picture " + bg);
        return;
    }
    // A step that is not a dictionary names nothing: it only moves the player on.
    const ValueArray& list = steps.asArray();
    std::size_t odd = 0;
    std::size_t first = 0;
    // Runs from the end so that first is left at the earliest odd step, counted from 1. With four
    // steps of which the second and fourth are odd, i = 3 sets first to 4, then i = 1 sets it to
    // 2, and the log says 2 steps, first step 2. Testing before the decrement lets the unsigned
    // index stop at 0.
    for (std::size_t i = list.size(); i-- > 0;) {
        if (list[i].type() != Value::Type::Map) {
            ++odd;
            first = i + 1;
        }
    }
    if (odd > 0) {
        logWarning(
            "story script %s: steps that are not dictionaries: %zu (first: step %zu); "
            "they only move on",
            path_.c_str(), odd, first);
    }
    // Has to come before showBg(), which sets it back to false through rejectScript() when the
    // background cannot be shown. The other order would overwrite that.
    usable_ = true;
    showBg();
}

Color3B Scenario::fontColor() const {
    auto channel = [this](const char* key) {
        auto it = script_.find(key);
        // Keeps the low 8 bits, so a value above 255 wraps: 300 gives 44. An absent key gives 0,
        // which makes a script without colours black.
        return static_cast<uint8_t>(it == script_.end() ? 0 : (it->second.asInt64() & 0xFF));
    };
    return {channel("fontcolor_r"), channel("fontcolor_g"), channel("fontcolor_b")};
}

Node* Scenario::putPicture(const std::string& file, int tag, Vec2 anchor, Vec2 at) {
    std::shared_ptr<Sprite> sprite;
    // The insert below succeeds only the first time a name is seen, so a picture used by several
    // steps is reported once.
    if (!FileUtils::fullPathForFilename(file).empty()) {
        sprite = Sprite::create(file);  // a file that cannot be decoded is logged there
    } else if (missingReported_.insert(file).second) {
        logWarning("story script %s: no picture %s; left out", path_.c_str(), file.c_str());
    }
    if (!sprite) {
        return nullptr;
    }
    sprite->setAnchor(anchor);
    sprite->setPosition(at);
    // The stage owns the sprite after the move; callers get a plain pointer that lasts as long as
    // the stage keeps the picture.
    Node* raw = sprite.get();
    stage_->addChild(std::move(sprite), tag, tag);
    return raw;
}

void Scenario::showBg() {
    const float cx = visibleOrigin_.x + visibleSize_.width / 2;
    const float cy = visibleOrigin_.y + visibleSize_.height / 2;
    const float top = visibleOrigin_.y + visibleSize_.height;
    const std::string bg = textOf(script_, "bg");

    // The background's file name alone picks the music: ed_bg.jpg has its own track, and other
    // names share one.
    AudioManager::getInstance().playBGM(bg == "ed_bg.jpg" ? "bgm_se/talk_bgm_1.mp3"
                                                          : "bgm_se/talk_bgm_0.mp3");
    // loadFile has already found the file, so a failure here means that no sprite could be made
    // from it.
    if (!putPicture("debut/" + bg, kTagBg, {0.5f, 0.5f}, {cx, cy})) {
        rejectScript("cannot show the background debut/" + bg);
        return;
    }

    const std::string talkbg = textOf(script_, "talkbg");
    if (!talkbg.empty()) {
        auto window = Sprite::create("talk/" + talkbg);
        if (window) {  // optional: a missing talk window is left out
            window->setAnchor({0.5f, 0});
            window->setPosition({cx, visibleOrigin_.y});
            stage_->addChild(std::move(window), kTagTalkWindow, kTagTalkWindow);
        }
    }

    const std::string title = textOf(script_, "title");
    if (!title.empty()) {
        const Vec2 target{cx, top + 40};
        if (auto card = Sprite::create("debut/debut_title_1.png")) {
            const Size cardSize = card->contentSize();
            card->setAnchor({0.5f, 1});
            // The card starts one width to the left of its target and slides there in 1.0 s. A
            // card of 400 by 200 starts 400 to the left and 104 lower, since 96 of its height is
            // given back.
            card->setPosition({target.x - cardSize.width, target.y - cardSize.height + 96});
            auto label = Label::create(title, kFont, 32);
            label->setColor({255, 255, 255});
            label->setPosition({cardSize.width / 2, cardSize.height / 2});
            label->setRotation(-15);
            card->addChild(std::move(label));
            // Sound and particles wait for the card to arrive, 1.0 s after the stage is built.
            card->runAction(sequence(moveTo(1.0, target), callBack([this] {
                                         AudioManager::getInstance().playSE("bgm_se/debut_1.mp3");
                                         showParticle();
                                     })));
            stage_->addChild(std::move(card), kTagTitleCard, kTagTitleCard);
        }
        if (auto sparkle = Sprite::create("debut/debut_title_kira.png")) {
            sparkle->setAnchor({0.5f, 1});
            sparkle->setPosition({cx, top});
            sparkle->setOpacity(0);
            // Takes as long as the card's slide, so both are complete together.
            sparkle->runAction(fadeIn(1.0));
            stage_->addChild(std::move(sparkle), kTagTitleSparkle, kTagTitleSparkle);
        }
    }

    if (auto tap = Sprite::createWithFrameName("talk_tap_0.png")) {
        // Follows the script's text colour, as the step texts do.
        tap->setColor(fontColor());
        tap->setAnchor({0.5f, 1});
        tap->setPosition({cx, 170});
        tap->runAction(repeatForever(animate(Animation::fromFrameNames(
            {"talk_tap_0.png", "talk_tap_1.png", "talk_tap_2.png"}, 0.5))));
        stage_->addChild(std::move(tap), kTagTapIndicator, kTagTapIndicator);
    }
}

void Scenario::showParticle() {
    logDebug("showparticle");
    auto burst = createParticleSystem("debut/particle_texture.plist");
    if (!burst) {
        return;  // logged by the particle loader; the card stands without its burst
    }
    burst->restart();
    burst->setRemoveWhenFinished(true);
    burst->setPosition({windowSize_.width / 2, windowSize_.height / 2 + 400});
    // Takes the burst away after 4.0 s at the latest, even if the particle system has not finished
    // by itself.
    burst->runAction(sequence(delay(3.0), fadeOut(1.0), removeSelf()));
    addChild(std::move(burst), kTagParticle, kTagParticle);
}

void Scenario::finish() {
    // One past the step count marks the script as ended: with 3 steps index_ becomes 4, and with
    // an unusable script 1. Further touches then fall out at the first test in start() and cannot
    // run the callback twice.
    const std::size_t n = usable_ ? script_["scenario"].asArray().size() : 0;
    index_ = n + 1;
    logDebug("nashi");
    // The callback runs on the next frame, never inside the touch that ended the script.
    stage_->runAction(sequence(callBack([this] {
        // Read when the action runs, so a callback set after the last start() still counts. The
        // copy keeps the callable alive if it replaces callback_ while running.
        Callback call = callback_;
        if (call) {
            call();
        }
    })));
    // The player takes itself off the screen, so the owner need not remove it, and must not use a
    // plain pointer to it after this delay.
    runAction(sequence(delay(kLeaveDelay), removeSelf()));
}

void Scenario::start() {
    logDebug("story");
    // A broken script has no steps to show: it ends on the first call.
    const ValueArray steps = usable_ ? script_["scenario"].asArray() : ValueArray{};
    const std::size_t n = steps.size();
    // With 3 steps, calls 1 to 3 show steps 0 to 2, call 4 ends the script, and later calls stop
    // here.
    if (index_ > n) {
        logDebug("bbbb");
        return;
    }
    if (index_ == n) {
        finish();
        return;
    }
    applyStep(steps[index_].asMap());
    ++index_;
}

void Scenario::applyStep(const ValueMap& step) {
    const float cx = visibleOrigin_.x + visibleSize_.width / 2;
    const float cy = visibleOrigin_.y + visibleSize_.height / 2;
    // A key that is absent leaves its element as the last step had it; a key with an empty value
    // clears it. A step therefore names only what changes.
    auto has = [&step](const char* key) { return step.count(key) > 0; };

    if (has("voice")) {
        AudioManager::getInstance().playVOICE("voice/" + textOf(step, "voice"));
    }
    if (has("text")) {
        stage_->removeChildByTag(kTagText);
        std::string text = textOf(step, "text");
        if (!text.empty()) {
            // The script writes a line break as a backslash followed by n, two characters that are
            // turned into a real break here.
            Utils::strReplace(text, "\\n", "\n");
            TextStyle style;
            style.fontFile = kFont;
            style.fontSize = 32;
            style.dimensions = {540, 0};
            style.align = TextAlign::Left;
            auto label = Label::create(std::move(text), style);
            label->setColor(fontColor());
            label->setAnchor({0.5f, 1});
            label->setPosition({cx, visibleSize_.height / 2 - 200});
            stage_->addChild(std::move(label), kTagText, kTagText);
        }
    }
    // The right side has three states: a picture with the dimmer, a name plate alone, or nothing.
    // All three elements go first so that no two states mix. A name counts only in a step that
    // also has r_chara, and only if that is empty.
    if (has("r_chara")) {
        stage_->removeChildByTag(kTagRightChara);
        stage_->removeChildByTag(kTagDimmer);
        stage_->removeChildByTag(kTagNamePlate);
        const std::string chara = textOf(step, "r_chara");
        const std::string name = textOf(step, "name");
        if (!chara.empty()) {
            // Without its picture the speaker on the right is still set off by the sheet.
            putPicture("debut/" + chara, kTagRightChara, {1, 0.5f},
                       {visibleOrigin_.x + visibleSize_.width, cy - 30});
            // Lies at 4, above the left character's pictures at 1 to 3 and below the right one at
            // 5, so only the left side and the background darken. It starts at x = 0 and therefore
            // adds the origin to its width: origin 20 and width 600 make 620.
            auto dimmer = Sprite::createBlank(
                {visibleOrigin_.x + visibleSize_.width, visibleSize_.height}, {0, 0, 0});
            dimmer->setOpacity(kDimmerAlpha);
            dimmer->setAnchor({0, 0});
            dimmer->setPosition({0, 0});
            stage_->addChild(std::move(dimmer), kTagDimmer, kTagDimmer);
        } else if (!name.empty()) {
            if (auto plate = Sprite::create("debut/debut_talk_girl.png")) {
                auto label = Label::create(name, kFont, 24);
                label->setColor({255, 255, 255});
                label->setAnchor({0, 0});
                label->setPosition({5, 5});
                plate->addChild(std::move(label));
                plate->setAnchor({0, 0.5f});
                plate->setPosition({visibleOrigin_.x, cy - 170});
                stage_->addChild(std::move(plate), kTagNamePlate, kTagNamePlate);
            }
        }
    }
    if (has("l_chara")) {
        // The old picture goes even if the new one turns out to be missing. The look and the
        // emotion stay until their own keys change them.
        stage_->removeChildByTag(kTagLeftChara);
        const std::string chara = textOf(step, "l_chara");
        if (!chara.empty()) {
            putPicture("debut/" + chara, kTagLeftChara, {0.5f, 0.5f}, {cx + 30, cy});
        }
    }
    if (has("l_look")) {
        stage_->removeChildByTag(kTagLeftLook);
        const std::string look = textOf(step, "l_look");
        if (!look.empty()) {
            // Same place as the left character but higher in order, so it lies over that picture.
            putPicture("debut/" + look, kTagLeftLook, {0.5f, 0.5f}, {cx + 30, cy});
        }
    }
    if (has("l_emotion")) {
        stage_->removeChildByTag(kTagLeftEmotion);
        const std::string emotion = textOf(step, "l_emotion");
        if (!emotion.empty()) {
            // Emotions come from the talk folder, not from debut like the characters, and sit up
            // and to the left of the character.
            putPicture("talk/" + emotion, kTagLeftEmotion, {0.5f, 0.5f}, {cx - 230, cy + 140});
        }
    }
}
