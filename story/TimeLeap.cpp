/*
 * Plays the scene through timed actions, most of them started together in init. The opening text
 * and two white sheets run on separate clocks, and the text's own sequence calls showCalendar once
 * the second sheet has turned white. The calendar then stays until a last sheet covers it and area
 * selection is requested. The skip control requests the same scene, and leaveTo lets only the
 * first request through.
 */
#include "story/TimeLeap.h"

#include "app/audio/AudioManager.h"
#include "engine/actions/Actions.h"
#include "engine/scene/Layer.h"

using namespace engine;

std::shared_ptr<Scene> TimeLeap::scene() {
    return sceneWith(TimeLeap::create());
}

std::shared_ptr<TimeLeap> TimeLeap::create() {
    auto layer = std::make_shared<TimeLeap>();
    if (!layer->init()) {
        return nullptr;
    }
    return layer;
}

bool TimeLeap::init() {
    takeGeometry();
    addPicture(*this, "loading/calendar_bg.jpg", {cx(), cy()});

    auto regret = makeText(
        "啊啊啊…\n"
        "没想到会是这种结局……。　　　　　\n"
        "\n"
        "那个地方不行么…　　　　　　\n"
        "改变的原因　　　　　　\n"
        "说不定在别的地方。　　　　　　　　\n"
        "\n"
        "如果能再次…倒回去的话…。",
        26, kBrown, TextAlign::Center);
    regret->setPosition({cx(), cy() + 50});
    // Fades from 6 s to 7 s, in step with the second sheet below. The callback comes before
    // removeSelf, so the calendar is built while the label still exists.
    regret->runAction(
        sequence(delay(6.0), fadeOut(1.0), callBack([this] { showCalendar(); }), removeSelf()));
    addChild(std::move(regret));

    // Starts opaque and clears between 1 s and 2 s, which reveals the text.
    addSheet({255, 255, 255}, 255)->runAction(sequence(delay(1.0), fadeOut(1.0), removeSelf()));
    // Turns white from 6 s to 7 s, holds until 8 s and is gone by 9 s. The calendar is added at 7
    // s beneath it, so these delays and the text's must change together or the swap becomes
    // visible.
    addSheet({255, 255, 255}, 0)
        ->runAction(sequence(delay(6.0), fadeIn(1.0), delay(1.0), fadeOut(1.0), removeSelf()));

    addSkip([this] { leaveTo(SceneId::AreaSelect); });
    return true;
}

void TimeLeap::showCalendar() {
    AudioManager::getInstance().playBGM("bgm_se/main.mp3");

    auto page = Layer::create();
    addPicture(*page, "loading/loading_calendar.png", {cx(), cy() + 100});
    auto day = makeText("1", 270, {73, 60, 40});
    day->setPosition({cx(), cy() - 70});
    page->addChild(std::move(day));
    addChild(std::move(page));

    auto again = makeText("又是8/1…这、这次一定…！\n暑假还没有结束！　　　　！", 26, kBrown,
                          TextAlign::Center);
    again->setPosition({cx(), cy() + 420});
    addChild(std::move(again));
    auto next = makeText(
        "下次去别的地方吧！　　　　　\n这次一定能在烟花大会\n上见到还是那样的她！　　　　　", 26,
        kBrown, TextAlign::Center);
    next->setPosition({cx(), cy() - 270});
    addChild(std::move(next));

    // Counted from this call, about 7 s into the scene: white begins at 14 s, is full at 15 s, and
    // the next scene is requested at 16 s. The sheet does not remove itself, so the calendar stays
    // covered until the scene is replaced.
    addSheet({255, 255, 255}, 0)
        ->runAction(sequence(delay(7.0), fadeIn(1.0), delay(1.0),
                             callBack([this] { leaveTo(SceneId::AreaSelect); })));
}
