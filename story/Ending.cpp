/*
 * Runs an ending as a chain in which each stage starts the next from an action callback, a
 * script's end or a scheduled call. The ending number is read once in init() and selects the
 * scripts, pictures and credits. The closing tap and the skip control both lead to blackFade(),
 * which updates and saves the state before the title scene is requested.
 */
#include "story/Ending.h"

#include "app/audio/AudioManager.h"
#include "bridge/NativeCodeLauncher.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/base/StringFormat.h"
#include "engine/image/TextureCache.h"
#include "state/DataManager.h"
#include "story/Scenario.h"

using namespace engine;

std::shared_ptr<Scene> Ending::scene() {
    return sceneWith(Ending::create());
}

std::shared_ptr<Ending> Ending::create() {
    auto layer = std::make_shared<Ending>();
    if (!layer->init()) {
        return nullptr;
    }
    return layer;
}

bool Ending::init() {
    takeGeometry();

    TouchListener touches;
    touches.onBegan = [this](const Touch& touch) { return onTouchBegan(touch); };
    touches.onEnded = [this](const Touch& touch) { onTouchEnded(touch); };
    addTouchListener(std::move(touches));

    DataManager& data = DataManager::getInstance();
    // Kept in a field because the stages and the final resetData() must all refer to the same
    // ending, while getEndingNo() works its answer out from state that can change.
    endingNo_ = data.getEndingNo();
    // A replay is not reported as a view.
    if (!data.getShowEndingFlg()) {
        NativeCodeLauncher::sendView(format("ending_%d", endingNo_));
    }
    scenario0();
    addSkip([this] { blackFade(); });
    return true;
}

void Ending::onExit() {
    StoryScreen::onExit();
    // Seen once (again only from the gallery): its stills are not kept for the screens after it.
    TextureCache::shared().letGoWhenUnused("ed/");
}

// The tap is turned down here until showEnd() has run; onTouchEnded() makes no check of its own.
bool Ending::onTouchBegan(const Touch&) {
    return tapAllowed_;
}

void Ending::onTouchEnded(const Touch&) {
    blackFade();
}

// Without a player the next stage is called at once, so the chain does not stop here.
void Ending::playScript(const std::string& path, std::function<void()> then) {
    logDebug("file %s", path.c_str());
    auto player = Scenario::create();
    if (!player) {
        then();
        return;
    }
    player->loadFile(path);
    Scenario* raw = player.get();
    addChild(std::move(player), 0);
    raw->start();
    raw->setCallBack(std::move(then));
}

void Ending::scenario0() {
    if (auto overlay = EvoEffect::create()) {
        // Ending 4 uses overlay number 10 and the others share 9, matching the script numbers
        // chosen in scenario1().
        overlay->start(endingNo_ == 4 ? 10 : 9);
        overlay_ = overlay;
        addChild(std::move(overlay), tags::kWindow, tags::kWindow);
    }
    // scenario1() runs at 1.5 s, when the black is full, so the change from overlay to script is
    // hidden; the sheet then clears in 0.5 s.
    addSheet({0, 0, 0}, 0)
        ->runAction(sequence(delay(0.5), fadeIn(1.0), callBack([this] { scenario1(); }),
                             fadeOut(0.5), removeSelf()));
}

void Ending::scenario1() {
    // The layer owns the overlay and this class holds only a weak pointer, so lock() also covers
    // the case where none was made.
    if (auto overlay = overlay_.lock()) {
        overlay->removeFromParent();
    }
    // Ending 2, for example, plays "event/_event_09_2.plist".
    playScript(endingNo_ == 4 ? std::string("event/_event_10.plist")
                              : format("event/_event_09_%d.plist", endingNo_),
               [this] { whiteFade(); });
}

void Ending::whiteFade() {
    // The calendar is built under full white. scenario2() adds its own opaque white sheet, which
    // holds for a second and so covers this one's fade-out.
    addSheet({255, 255, 255}, 0)
        ->runAction(sequence(delay(0.5), fadeIn(1.0), callBack([this] { scenario2(); }),
                             fadeOut(0.5), removeSelf()));
}

void Ending::scenario2() {
    addPicture(*this, "loading/calendar_bg.jpg", {cx(), cy()});
    auto over = makeText("终于轮回的8月结束了…　　　　　　　　", 26, kBrown);
    over->setPosition({cx(), cy() + 410});
    addChild(std::move(over));
    auto term = makeText("― 新学期开始了　　　", 26, kBrown);
    term->setPosition({cx(), cy() - 320});
    addChild(std::move(term));

    addPicture(*this, "debut/calendar_10.png", {cx(), cy() + 100});
    if (Sprite* pages = addPicture(*this, "debut/calendar_05.png", {cx(), cy() + 100})) {
        pages->runAction(sequence(
            delay(1.0),
            animate(pictureAnimation(
                {"debut/calendar_05.png", "debut/calendar_06.png", "debut/calendar_07.png",
                 "debut/calendar_08.png", "debut/calendar_09.png", "debut/calendar_10.png"},
                0.15)),
            fadeOut(0.5), delay(2.0), callBack([this] { scenario3(); })));
    } else {
        // The same 4.4 s as the sequence above, where six frames of 0.15 s make the 0.9.
        scheduleOnce("calendar_end", 1.0 + 0.9 + 0.5 + 2.0, [this] { scenario3(); });
    }
    addSheet({255, 255, 255}, 255)->runAction(sequence(delay(1.0), fadeOut(1.0), removeSelf()));
}

void Ending::scenario3() {
    addSheet({255, 255, 255}, 255)->runAction(sequence(delay(1.0), fadeOut(1.0), removeSelf()));
    playScript(format("event/_ed_00_%d.plist", endingNo_), [this] { scenario4(); });
}

void Ending::scenario4() {
    AudioManager::getInstance().playBGM("bgm_se/end.mp3");
    addPicture(*this, format("ed/ed_%d.jpg", endingNo_), {cx(), cy()});
    if (Sprite* cover = addPicture(*this, "ed/ed_cover.png", {cx(), cy()})) {
        cover->setOpacity(0);
        // The cover is gone after 42.5 s, half a second before the credits sequence calls
        // showEnd() at 43 s.
        cover->runAction(
            sequence(delay(1.5), fadeIn(0.5), delay(40.0), fadeOut(0.5), removeSelf()));
    }
    const float h = visibleSize_.height;
    Sprite* credits = addPicture(*this, format("ed/ed_t_%d.png", endingNo_), {cx(), -h / 2 - 200});
    // The travel grows with the picture's height. With h = 1000 and a picture 2000 high, y goes
    // from -700 up by 3200 to 2500. A missing picture counts as height 0.
    const float rise = h + (credits ? credits->contentSize().height : 0) + 200;
    if (credits) {
        credits->runAction(sequence(delay(2.0), moveBy(40.0, {0, rise}), delay(1.0),
                                    callBack([this] { showEnd(); })));
    } else {
        scheduleOnce("credits_end", 2.0 + 40.0 + 1.0, [this] { showEnd(); });
    }
}

void Ending::showEnd() {
    if (Sprite* prompt = addPicture(*this, "ed/endtap.png", {cx(), cy()})) {
        prompt->setOpacity(0);
        prompt->runAction(fadeIn(1.0));
    }
    tapAllowed_ = true;
}

void Ending::blackFade() {
    // The tap and the skip control can both arrive during the 1.5 s fade; the flag keeps the lap
    // from being ended twice.
    if (closing_) {
        return;
    }
    closing_ = true;
    addSheet({255, 255, 255}, 0)->runAction(sequence(delay(0.5), fadeIn(1.0), callBack([this] {
                                                         DataManager& data =
                                                             DataManager::getInstance();
                                                         // resetData() does not save by itself, so save() has
                                                         // to follow it, and both come before the title scene
                                                         // is requested.
                                                         data.resetData(endingNo_);
                                                         data.save();
                                                         leaveTo(SceneId::Title);
                                                     })));
}
