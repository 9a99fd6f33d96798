/*
 * Plays a timed calendar scene and then moves on to SceneId::Debut. init() sets everything up at
 * once, and the timing lives in the action sequence on the page sprite, or in one scheduled call
 * when that sprite cannot be made. A touch takes the same exit early.
 */
#include "story/Calendar.h"

#include "bridge/NativeCodeLauncher.h"
#include "engine/actions/Actions.h"

using namespace engine;

std::shared_ptr<Scene> Calendar::scene() {
    return sceneWith(Calendar::create());
}

std::shared_ptr<Calendar> Calendar::create() {
    auto layer = std::make_shared<Calendar>();
    if (!layer->init()) {
        return nullptr;
    }
    return layer;
}

bool Calendar::init() {
    NativeCodeLauncher::sendView("debut");
    takeGeometry();

    addPicture(*this, "loading/calendar_bg.jpg", {cx(), cy()});
    auto textA = makeText("日历一页一页翻过。　　　", 26, kBrown);
    textA->setPosition({cx(), cy() + 410});
    addChild(textA);
    auto textB =
        makeText("终于到了暑假最后的一天，　\n烟花大会的日子･･･　　　　　　　", 26, kBrown);
    textB->setPosition({cx(), cy() - 270});
    addChild(textB);

    // Added before the page sprite, so that calendar_05 is what remains once the pages, which stop
    // at calendar_04, fade out.
    addPicture(*this, "debut/calendar_05.png", {cx(), cy() + 150});
    if (Sprite* pages = addPicture(*this, "debut/calendar_00.png", {cx(), cy() + 150})) {
        // Counted from the start, the pages turn from 1.0 s to 1.75 s (five frames of 0.15 s) and
        // are gone at 2.25 s. Black begins at 5.25 s, is full at 6.25 s and holds until the exit
        // at 7.25 s, the delay the fallback below uses.
        pages->runAction(
            sequence(delay(1.0),
                     animate(pictureAnimation(
                         {"debut/calendar_00.png", "debut/calendar_01.png", "debut/calendar_02.png",
                          "debut/calendar_03.png", "debut/calendar_04.png"},
                         0.15)),
                     fadeOut(0.5), delay(3.0), callBack([this] {
                         // The fall to black stays until the scene changes.
                         addSheet({0, 0, 0}, 0)->runAction(fadeIn(1.0));
                     }),
                     delay(2.0), callBack([this] { leaveTo(SceneId::Debut); })));
    } else {
        // Without the calendar the scene still leads on after its usual time.
        scheduleOnce("calendar_end", 7.25, [this] { leaveTo(SceneId::Debut); });
    }

    // The white holds for the first second, so the pages start to turn just as it begins to clear.
    addSheet({255, 255, 255}, 255)->runAction(sequence(delay(1.0), fadeOut(1.0), removeSelf()));

    if (auto tap = Sprite::createWithFrameName("talk_tap_0.png")) {
        tap->setColor(kBrown);
        tap->setPosition({cx(), 170});
        tap->runAction(repeatForever(animate(Animation::fromFrameNames(
            {"talk_tap_0.png", "talk_tap_1.png", "talk_tap_2.png"}, 0.5))));
        addChild(std::move(tap), kTapTag, kTapTag);
    }

    TouchListener touches;
    touches.swallowsTouches = true;
    touches.onBegan = [this](const Touch&) {
        leaveTo(SceneId::Debut);
        return true;
    };
    addTouchListener(std::move(touches));
    return true;
}
