/*
 * Sends synthetic touches and keys through the runner and checks which listener or menu item
 * reacts, and in what order. The first half attaches bare listeners that log to a journal, so the
 * expected log shows both who heard an event and who heard it first. The second half puts menus,
 * toggles and push buttons on top of the same routing and counts their callbacks. A touch is
 * claimed when it begins, and the claim decides who hears its later events, so the tests send
 * began, moved and ended in that order under one id.
 */
#include <gtest/gtest.h>

#include "engine/actions/Actions.h"
#include "engine/scene/ColorLayer.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Menu.h"
#include "engine/ui/PushButton.h"
#include "tests/core/CoreFixture.h"
#include "tests/support/TestSupport.h"

namespace core_tests {
namespace {

using namespace engine;

using Input = CoreTest;
using Menus = CoreTest;

// A blank picture with a listener that claims touches on its box and logs every event.
std::shared_ptr<Sprite> target(Journal& journal, const std::string& name, Rect box,
                               bool swallows = true) {
    // The anchor at the lower left corner makes `box` exactly the area covered in the parent's
    // space.
    auto sprite = Sprite::createBlank(box.size);
    sprite->setAnchor({0, 0});
    sprite->setPosition(box.origin);
    TouchListener listener;
    listener.swallowsTouches = swallows;
    // The handler holds a plain pointer because a shared one would make the sprite own itself
    // through its listener, and the tests that wait for a node to expire would never see it go. It
    // stays valid as long as the listener does, since the sprite owns that.
    Sprite* raw = sprite.get();
    listener.onBegan = [&journal, name, raw](const Touch& t) {
        // A miss returns false before anything is logged, so a touch outside the box leaves no
        // trace in the journal.
        if (!raw->hitTest(t.location)) {
            return false;
        }
        journal.add(name + ".began");
        return true;
    };
    // These three do no hit test: an entry from them proves that the touch was claimed, wherever
    // it is now.
    listener.onMoved = [&journal, name](const Touch&) { journal.add(name + ".moved"); };
    listener.onEnded = [&journal, name](const Touch&) { journal.add(name + ".ended"); };
    listener.onCancelled = [&journal, name](const Touch&) { journal.add(name + ".cancelled"); };
    sprite->addTouchListener(std::move(listener));
    return sprite;
}

using Log = std::vector<std::string>;

TEST_F(Input, TheNodeDrawnOnTopGetsTheTouchFirst) {
    Journal journal;
    auto layer = Node::create();
    scene->addChild(layer, 0);
    layer->addChild(target(journal, "mob4", {0, 0, 100, 100}), 4);
    layer->addChild(target(journal, "mob5", {50, 50, 100, 100}), 5);
    // Added last but with the lowest z, so an order based on insertion would fail here.
    layer->addChild(target(journal, "under", {0, 0, 200, 200}), -1);
    runner().tap({75, 75});  // all three overlap here: the highest z swallows it
    // (25, 25) lies in mob4 and under, and z 4 wins; (190, 190) lies only in under, which reaches
    // to 200.
    runner().tap({25, 25});  // mob5 misses
    runner().tap({190, 190});
    runner().tap({500, 500});  // nothing there: nobody claims
    EXPECT_EQ(journal.entries, (Log{"mob5.began", "mob5.ended", "mob4.began", "mob4.ended",
                                    "under.began", "under.ended"}));
    // Each finished touch must have given up its claim, or the router would gather stale ones.
    EXPECT_EQ(runner().touchRouter().claimCount(), 0u);
}

// With swallowing off, one touch passes through all the overlapping boxes and the journal shows
// the whole order of delivery.
TEST_F(Input, ChildrenAboveTheirParentComeFirstAndDeeperTreesKeepDrawingOrder) {
    Journal journal;
    // The parent's own listener sits between its negative-z and its other children.
    auto parent = target(journal, "parent", {0, 0, 100, 100}, false);
    parent->addChild(target(journal, "front", {0, 0, 100, 100}, false), 1);
    parent->addChild(target(journal, "back", {0, 0, 100, 100}, false), -1);
    scene->addChild(parent, 3);
    // Siblings are compared before their subtrees: back has z -1, less than 2, yet hears the touch
    // before sibling because its parent stands at 3.
    scene->addChild(target(journal, "sibling", {0, 0, 100, 100}, false), 2);
    runner().touchBegan(0, {10, 10});
    EXPECT_EQ(journal.entries, (Log{"front.began", "parent.began", "back.began", "sibling.began"}));
    runner().touchEnded(0, {10, 10});
    EXPECT_EQ(journal.entries.size(), 8u);  // every claimer hears the end
}

TEST_F(Input, AClaimedTouchHearsMovedEndedOrCancelledOthersNothing) {
    Journal journal;
    scene->addChild(target(journal, "a", {0, 0, 100, 100}));
    runner().touchBegan(1, {10, 10});
    runner().touchMoved(1, {300, 300});  // moving off does not release the claim
    runner().touchEnded(1, {300, 300});
    runner().touchBegan(2, {10, 10});
    runner().touchCancelled(2, {10, 10});
    // A claim can only be made at the beginning: this touch starts outside and slides into the
    // box, and still logs nothing.
    runner().touchBegan(3, {500, 500});
    runner().touchMoved(3, {10, 10});
    runner().touchEnded(3, {10, 10});
    EXPECT_EQ(journal.entries, (Log{"a.began", "a.moved", "a.ended", "a.began", "a.cancelled"}));
}

TEST_F(Input, TouchLocationsAreKeptPerTouch) {
    std::vector<Touch> seen;
    TouchListener listener;
    // The comma expression stores a copy of the touch and then returns true to claim it; without
    // the claim the later events would not arrive.
    listener.onBegan = [&](const Touch& t) { return seen.push_back(t), true; };
    listener.onMoved = [&](const Touch& t) { seen.push_back(t); };
    listener.onEnded = [&](const Touch& t) { seen.push_back(t); };
    scene->addTouchListener(std::move(listener));
    runner().touchBegan(7, {1, 2});
    runner().touchMoved(7, {3, 4});
    runner().touchEnded(7, {5, 6});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].id, 7);
    EXPECT_EQ(seen[2].location, Vec2(5, 6));
    // The previous location is that of the last event, here the move to (3, 4), while the start
    // stays at (1, 2) for the whole touch.
    EXPECT_EQ(seen[2].previousLocation, Vec2(3, 4));
    EXPECT_EQ(seen[2].startLocation, Vec2(1, 2));
}

TEST_F(Input, HiddenOrDetachedOrDisabledListenersHearNothing) {
    Journal journal;
    auto hidden = target(journal, "hidden", {0, 0, 100, 100});
    auto holder = Node::create();
    // Only the holder is hidden, not the picture itself, so visibility has to be checked up
    // through the ancestors.
    holder->setVisible(false);
    holder->addChild(hidden);
    scene->addChild(holder, 5);
    auto off = target(journal, "off", {0, 0, 100, 100});
    // The node stays visible and in the scene; the flag silences this one listener.
    off->touchListeners().front()->enabled = false;
    scene->addChild(off, 4);
    auto removed = target(journal, "removed", {0, 0, 100, 100});  // never added to the scene
    scene->addChild(target(journal, "low", {0, 0, 100, 100}), 1);
    // The hidden and the disabled picture both lie above low and would swallow the tap if they
    // were asked.
    runner().tap({10, 10});
    EXPECT_EQ(journal.entries, (Log{"low.began", "low.ended"}));
}

TEST_F(Input, AHandlerThatDestroysAnotherListenersNodeIsSafe) {
    Journal journal;
    auto victim = target(journal, "victim", {0, 0, 100, 100}, false);
    std::weak_ptr<Node> watch = victim;
    scene->addChild(victim, 1);
    TouchListener killer;
    killer.onBegan = [&](const Touch&) {
        journal.add("killer.began");
        if (auto v = watch.lock()) {
            // The lock keeps the victim alive until this block ends; then it is destroyed while
            // the router is still delivering the same touch.
            v->removeFromParent();
        }
        return true;
    };
    auto top = Node::create();
    top->addTouchListener(std::move(killer));
    scene->addChild(top, 2);
    // Gives up the test's own reference, so that the scene is the sole owner and removal really
    // destroys the node.
    victim.reset();
    runner().tap({10, 10});
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(journal.entries, (Log{"killer.began"}));

    // A claimer destroyed before the touch ends hears nothing more.
    auto claimer = target(journal, "claimer", {0, 0, 100, 100});
    std::weak_ptr<Node> claimerWatch = claimer;
    scene->addChild(claimer, 3);
    claimer.reset();
    runner().touchBegan(0, {10, 10});
    // The temporary from lock() is gone at the end of this statement, so the claimer dies between
    // the beginning and the end of its touch.
    claimerWatch.lock()->removeFromParent();
    runner().touchEnded(0, {10, 10});
    EXPECT_TRUE(claimerWatch.expired());
    EXPECT_EQ(journal.entries.back(), "claimer.began");
}

TEST_F(Input, ListenerRemovedDuringItsTouchHearsNoMore) {
    int ended = 0;
    TouchListener listener;
    listener.onBegan = [](const Touch&) { return true; };
    listener.onEnded = [&](const Touch&) { ++ended; };
    // The listener has been moved into the node, so the returned pointer is what identifies it for
    // removal.
    TouchListener* handle = scene->addTouchListener(std::move(listener));
    runner().touchBegan(0, {1, 1});
    scene->removeTouchListener(handle);
    runner().touchEnded(0, {1, 1});
    EXPECT_EQ(ended, 0);
}

TEST_F(Input, KeyListenersHearTheBackKeyWhileTheirNodeIsRunning) {
    std::vector<int> released;
    auto screen = Node::create();
    KeyListener keys;
    keys.onReleased = [&](int code) {
        if (code == KeyCode::kBack) {
            released.push_back(code);
        }
    };
    screen->addKeyListener(std::move(keys));
    // Not in the scene yet, so this release is not heard.
    runner().keyReleased(KeyCode::kBack);
    scene->addChild(screen);
    runner().keyPressed(KeyCode::kBack);
    runner().keyReleased(KeyCode::kBack);
    // This key does reach the listener; the handler's own check drops it.
    runner().keyReleased(5);
    screen->removeFromParent();
    // `screen` still holds the node, so the silence comes from its leaving the scene and not from
    // its destruction.
    runner().keyReleased(KeyCode::kBack);
    EXPECT_EQ(released, (std::vector<int>{6}));
}

// --- menus ----------------------------------------------------------------------------------

struct Pictures {
    // Items take their size from their picture, so these must exist before an item is created. The
    // sizes are also the touch areas that the tap positions below are chosen for.
    Pictures() {
        picture("btn.png", 100, 40);
        picture("btn_on.png", 100, 40);
        picture("off.png", 80, 30);
        picture("on.png", 80, 30);
    }
};

std::shared_ptr<Menu> menuWith(std::shared_ptr<MenuItem> item, Vec2 at) {
    // Must come before the move, which leaves `item` empty. Tests that need the item later keep a
    // raw pointer, valid while the menu owns it.
    item->setPosition(at);
    return Menu::create({std::move(item)});
}

TEST_F(Menus, AnItemCallsBackOnReleaseInsideItAndShowsItsSelectedPictureWhilePressed) {
    Pictures pictures;
    int presses = 0;
    auto item = MenuItem::createWithImages("btn.png", "btn_on.png", [&](MenuItem&) { ++presses; });
    ASSERT_TRUE(item);
    EXPECT_EQ(item->contentSize(), Size(100, 40));
    MenuItem* raw = item.get();
    scene->addChild(menuWith(std::move(item), {200, 300}), 15, 15);

    runner().touchBegan(0, {200, 300});
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(raw->selected());
    EXPECT_TRUE(raw->selectedImage()->visible());
    EXPECT_FALSE(raw->normalImage()->visible());
    // 40 to the right and 10 up from the centre is still inside the 100 x 40 picture, whose half
    // size is 50 x 20.
    runner().touchEnded(0, {240, 310});
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(raw->selected());
    EXPECT_TRUE(raw->normalImage()->visible());

    // Released outside: no call; sliding back over it before release: a call.
    runner().touchBegan(0, {200, 300});
    // Sliding off clears the selection but keeps the claim, which is why sliding back can select
    // the item again below.
    runner().touchMoved(0, {400, 300});
    EXPECT_FALSE(raw->selected());
    runner().touchEnded(0, {400, 300});
    EXPECT_EQ(presses, 1);
    runner().touchBegan(0, {200, 300});
    runner().touchMoved(0, {400, 300});
    runner().touchMoved(0, {210, 300});
    EXPECT_TRUE(raw->selected());
    runner().touchEnded(0, {210, 300});
    EXPECT_EQ(presses, 2);

    // Disabled: the touch is not claimed.
    raw->setEnabled(false);
    runner().tap({200, 300});
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(runner().touchRouter().claimCount(), 0u);
}

TEST_F(Menus, ATouchThatMissesEveryItemPassesToWhatLiesBelow) {
    Pictures pictures;
    Journal journal;
    scene->addChild(target(journal, "background", {0, 0, 768, 1024}), 0);
    int presses = 0;
    scene->addChild(
        menuWith(MenuItem::createWithImages("btn.png", "", [&](MenuItem&) { ++presses; }),
                 {200, 300}),
        15);
    // The menu claims a touch only when an item is hit, so this one goes on to the background; the
    // next hits the item and is swallowed.
    runner().tap({600, 900});
    runner().tap({200, 300});
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(journal.entries, (Log{"background.began", "background.ended"}));
}

TEST_F(Menus, AModalLayerBlocksWhatLiesBeneathButItsOwnButtonsWork) {
    Pictures pictures;
    int screenPresses = 0, closePresses = 0;
    // The screen's own button.
    scene->addChild(
        menuWith(MenuItem::createWithImages("btn.png", "", [&](MenuItem&) { ++screenPresses; }),
                 {384, 512}),
        15, 15);
    // The window: a dark full-screen layer that claims every touch, with a child layer that
    // holds the window's button, right above the screen's button.
    auto modal = ColorLayer::create({0, 0, 0, 150});
    // There is no hit test, so any touch that gets this far is taken. The window's button still
    // works because it is a descendant drawn above the layer and is asked first.
    TouchListener swallowAll;
    swallowAll.swallowsTouches = true;
    swallowAll.onBegan = [](const Touch&) { return true; };
    modal->addTouchListener(std::move(swallowAll));
    auto window = Layer::create();
    window->setScale(0.1f);
    window->runAction(sequence(scaleTo(0.1, 1.1f), scaleTo(0.1, 1.0f)));
    modal->addChild(window);
    // The callback is owned by a descendant of the modal, so a shared pointer here would keep the
    // modal alive for good.
    Node* modalRaw = modal.get();
    window->addChild(menuWith(MenuItem::createWithImages("btn.png", "",
                                                         [&](MenuItem&) {
                                                             ++closePresses;
                                                             modalRaw->runAction(sequence(
                                                                 delay(0.3), removeSelf()));
                                                         }),
                              {384, 540}));
    scene->addChild(std::move(modal), 140, 140);

    runner().tap({384, 500});  // only the screen's button is there: blocked by the modal
    runner().tap({10, 10});    // the dark area: nothing happens
    EXPECT_EQ(screenPresses, 0);
    // The touch has to be tested against the window's scale at that moment, not its final size.
    frames(6);  // during the pop-up animation (scaled 1.1) the window's button works
    runner().tap({384, 540});
    EXPECT_EQ(closePresses, 1);
    runner().tap({384, 500});
    EXPECT_EQ(screenPresses, 0);  // still blocked while the window closes
    // 18 frames of 1/60 s cover the 0.3 s delay, after which the modal removes itself and stops
    // blocking.
    frames(18);
    EXPECT_EQ(scene->childByTag(140), nullptr);
    runner().tap({384, 500});
    EXPECT_EQ(screenPresses, 1);
}

TEST_F(Menus, AnItemCallbackMayRemoveItsOwnMenu) {
    Pictures pictures;
    int presses = 0;
    auto menu = menuWith(MenuItem::createWithImages("btn.png", "",
                                                    [&](MenuItem& item) {
                                                        ++presses;
                                                        // Destroys the menu that owns the item and this very
                                                        // callback while it runs, so the count is raised
                                                        // first and nothing captured is used afterwards.
                                                        item.parent()->removeFromParent();
                                                    }),
                         {100, 100});
    std::weak_ptr<Menu> watch = menu;
    scene->addChild(std::move(menu));
    runner().tap({100, 100});
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(watch.expired());
}

TEST_F(Menus, LabelAndSpriteItemsAndMissingPictures) {
    testing_support::LogCapture log;
    // A missing picture or frame is named, and a plain stand-in takes its place.
    EXPECT_TRUE(MenuItem::createWithImages("nothing.png", "", nullptr));
    EXPECT_TRUE(log.contains("nothing.png"));
    auto standIn = MenuItem::createWithFrameNames("window_x.png", "", nullptr);
    EXPECT_TRUE(log.contains("window_x.png"));
    ASSERT_TRUE(standIn);
    const auto* plate = dynamic_cast<const Sprite*>(standIn->normalImage());
    ASSERT_TRUE(plate && plate->texture());
    EXPECT_EQ(plate->texture()->name(), std::string(engine::kStandInPrefix) + "window_x.png");

    int presses = 0;
    auto blank = Sprite::createBlank({370, 270}, {0, 0, 0});
    // Zero opacity differs from setVisible(false), which would shut the item off from touches.
    blank->setOpacity(0);  // an invisible start area still takes taps
    auto item = MenuItem::createWithNodes(blank, nullptr, [&](MenuItem&) { ++presses; });
    scene->addChild(menuWith(item, {384, 512}), 15);
    // 5 inside the corner on both axes: half of 370 x 270 is 185 x 135.
    runner().tap({384 + 180, 512 + 130});
    EXPECT_EQ(presses, 1);
}

TEST_F(Menus, ToggleItemMovesToTheOtherIndexThenRunsItsAction) {
    Pictures pictures;
    std::vector<std::size_t> seen;
    auto toggle = ToggleItem::create(
        {MenuItem::createWithImages("off.png", "", nullptr),
         MenuItem::createWithImages("on.png", "", nullptr)},
        [&](MenuItem& item) { seen.push_back(static_cast<ToggleItem&>(item).selectedIndex()); });
    ASSERT_TRUE(toggle);
    toggle->setSelectedIndex(1);
    toggle->setSelectedIndex(5);  // ignored
    EXPECT_EQ(toggle->selectedIndex(), 1u);
    EXPECT_EQ(toggle->contentSize(), Size(80, 30));
    ToggleItem* raw = toggle.get();
    scene->addChild(menuWith(std::move(toggle), {384, 762}), 0);
    runner().tap({384, 762});
    EXPECT_EQ(raw->selectedIndex(), 0u);
    EXPECT_TRUE(raw->selectedItem()->visible());
    runner().tap({384, 762});
    runner().touchBegan(0, {384, 762});
    runner().touchEnded(0, {10, 10});  // released outside: no change
    // From index 1 the two taps give 0 and then 1. The setSelectedIndex calls add nothing, so only
    // taps run the action.
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(ToggleItem::create({nullptr}, nullptr), nullptr);
}

TEST_F(Menus, PushButtonEndsOnlyForATouchThatBeganAndEndedOnIt) {
    Pictures pictures;
    Journal journal;
    auto button = PushButton::create("btn.png");
    ASSERT_TRUE(button);
    // With the anchor at the upper right corner the button covers x 658 to 758 and y 130 to 170,
    // so (700, 150) is on it.
    button->setAnchor({1, 1});
    button->setPosition({758, 170});
    // Indexed by the value of the event, so the order must match the enumerators of
    // PushButton::Event.
    const char* names[] = {"began", "moved", "ended", "cancelled"};
    button->setHandler(
        [&](PushButton&, PushButton::Event e) { journal.add(names[static_cast<int>(e)]); });
    // A swallowing layer below stands for a story player covering the screen.
    scene->addChild(target(journal, "player", {0, 0, 768, 1024}), 140);
    PushButton* raw = button.get();
    scene->addChild(std::move(button), 141, 141);

    runner().touchBegan(0, {700, 150});
    EXPECT_TRUE(raw->pressed());
    runner().touchEnded(0, {700, 150});
    runner().touchBegan(0, {700, 150});
    runner().touchMoved(0, {100, 100});
    EXPECT_FALSE(raw->pressed());
    // The button keeps its claim after the slide, so it hears this release, but as cancelled
    // instead of ended, and the player below hears nothing.
    runner().touchEnded(0, {100, 100});  // released elsewhere: no skip
    runner().touchBegan(0, {100, 100});  // began elsewhere, ended on it: the player's
    runner().touchEnded(0, {700, 150});
    EXPECT_EQ(journal.entries, (Log{"began", "ended", "began", "moved", "cancelled", "player.began",
                                    "player.ended"}));

    journal.entries.clear();
    // A disabled button claims nothing, so the tap falls through to the player.
    raw->setEnabled(false);
    runner().tap({700, 150});
    EXPECT_EQ(journal.entries, (Log{"player.began", "player.ended"}));
}

}  // namespace
}  // namespace core_tests
