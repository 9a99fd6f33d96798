// A headless frame of a tree the size of the main play scene: about 60 nodes, 30 running
// actions and 15 touch listeners. Reports the time per frame and the heap allocations of a
// steady frame (counted by replacing the global allocation functions of this program).

#include <benchmark/benchmark.h>

#include "bench/core/AllocationCounter.h"
#include "engine/actions/Actions.h"
#include "engine/image/SpriteFrameCache.h"
#include "engine/image/TextureCache.h"
#include "engine/scene/CharMapLabel.h"
#include "engine/scene/ColorLayer.h"
#include "engine/scene/Layer.h"
#include "engine/scene/ProgressBar.h"
#include "engine/runtime/Runtime.h"
#include "engine/scene/SceneRunner.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Menu.h"

namespace {

using namespace engine;

// Puts a picture of one flat value into the texture cache under a file name, so that the scene
// below can ask for it by that name without a picture file.
void addPicture(const std::string& name, int w, int h) {
    Image image;
    image.width = w;
    image.height = h;
    // The cast comes first so that the whole product is computed in size_t. Four bytes per pixel,
    // alpha included, all 200: "bg.jpg" takes 768 x 1024 x 4 = 3,145,728 bytes.
    image.rgba.assign(static_cast<std::size_t>(w) * h * 4, 200);
    TextureCache::shared().add(name, std::move(image));
}

// The constructor builds the tree, counts it and runs the warm-up, so a benchmark that declares
// one can start measuring at once. Listeners and menu callbacks hold a raw this, so the object
// must stay where it was built.
struct MainLikeScene {
    Runtime runtime;  // every service of the scene, ended with it
    int presses = 0;
    int taps = 0;
    std::size_t nodes = 0, actions = 0, listeners = 0;

    MainLikeScene() {
        auto& runner = SceneRunner::shared();
        addPicture("bg.jpg", 768, 1024);
        addPicture("mob.png", 120, 120);
        addPicture("btn.png", 100, 100);
        // 143 pixels wide: eleven cells of 13, enough for '/' and the ten digits, which are the
        // character codes from 47 to 57 used by the "12/30" label.
        addPicture("numbers.png", 13 * 11, 21);
        auto atlas = TextureCache::shared().find("bg.jpg");
        for (int i = 0; i < 2; ++i) {
            auto f = std::make_shared<SpriteFrame>();
            f->texture = atlas;
            // The two frames lie side by side in the background picture, at x 0 and 200.
            f->rect = {static_cast<float>(i * 200), 0, 200, 400};
            SpriteFrameCache::shared().addFrame("cha_" + std::to_string(i) + ".png", f);
        }

        auto scene = Scene::create();
        auto layer = Layer::create();
        layer->scheduleUpdate();
        // Due in 1e9 seconds, so it stays pending throughout and each frame carries a waiting
        // timer.
        layer->scheduleOnce("showmenu", 1e9, [] {});
        scene->addChild(layer);

        layer->addChild(Sprite::create("bg.jpg"), 0, 0);
        auto girl = Sprite::createWithFrameName("cha_0.png");
        // 4294967295 is the largest 32-bit unsigned value, so the repeats do not run out during a
        // benchmark.
        girl->runAction(
            animate(Animation::fromFrameNames({"cha_0.png", "cha_1.png"}, 1.0, 4294967295u)));
        layer->addChild(girl, 3, 3);

        // Ten temptations: breathing, drifting, tappable, each with a shadow child.
        for (int i = 0; i < 10; ++i) {
            auto mob = Sprite::create("mob.png");
            mob->setPosition({100.0f + 50 * i, 300.0f + 40 * i});
            mob->runAction(
                repeat(sequence(scaleTo(0.5, 1.0f, 0.9f), scaleTo(0.5, 1.0f)), 4294967295u));
            // The two moves cancel out, which brings each sprite back to its start and keeps the
            // first one under the tap at (100, 300). The delay is part of the loop, so a cycle
            // lasts 18 s for the first sprite and 20.7 s for the tenth, and they drift out of
            // step.
            mob->runAction(repeatForever(
                sequence(delay(0.3 * i), moveBy(9.0, {40, 20}), moveBy(9.0, {-40, -20}))));
            TouchListener listener;
            // Neighbours are 120 wide but start only 50 apart, so they overlap; swallowing lets
            // one tap count for one sprite.
            listener.swallowsTouches = true;
            // The sprite stores this listener, so capturing a shared_ptr to it would form a cycle
            // and keep it alive.
            Sprite* raw = mob.get();
            listener.onBegan = [raw](const Touch& t) {
                return raw->boundingBox().contains(t.location);
            };
            listener.onEnded = [this](const Touch&) { ++taps; };
            mob->addTouchListener(std::move(listener));
            mob->addChild(Sprite::createBlank({60, 10}, {0, 0, 0}));
            layer->addChild(mob, 4 + i, 4 + i);
        }

        // Five one-item menus.
        for (int i = 0; i < 5; ++i) {
            auto item =
                MenuItem::createWithImages("btn.png", "btn.png", [this](MenuItem&) { ++presses; });
            // The first item sits at (80, 80), exactly where the second tap lands; the others
            // follow 120 apart and do not overlap it.
            item->setPosition({80.0f + 120 * i, 80});
            auto menu = Menu::create({item});
            layer->addChild(menu, 15 + i, 15 + i);
        }

        // Header, experience bar and badges, with a few blinking and tinting decorations.
        auto bar = ProgressBar::create(Sprite::create("btn.png"));
        bar->setType(ProgressBarType::Bar);
        bar->runAction(repeatForever(sequence(progressFromTo(0.3, 0, 100), delay(0.5))));
        layer->addChild(bar, 21, 21);
        layer->addChild(CharMapLabel::create("12/30", "numbers.png", 13, 21, 47), 23, 23);
        for (int i = 0; i < 7; ++i) {
            auto deco = Sprite::createBlank({30, 30}, {255, 255, 255});
            deco->setPosition({30.0f * i, 1000});
            // Four of the seven blink, half a second shown and half a second hidden, since the
            // fades take no time; the other three change tint.
            if (i < 4) {
                deco->runAction(
                    repeatForever(sequence(delay(0.5), fadeOut(0), delay(0.5), fadeIn(0))));
            } else {
                deco->runAction(repeatForever(
                    sequence(tintTo(0.4, {245, 51, 100}), tintTo(0.4, {255, 255, 255}))));
            }
            deco->addChild(Sprite::createBlank({10, 10}));
            layer->addChild(deco, 30 + i);
        }
        auto flash = ColorLayer::create({255, 255, 255, 0});
        flash->runAction(repeatForever(sequence(fadeTo(0.25, 80), fadeTo(0.25, 0))));
        layer->addChild(flash, 38, 38);
        auto spinner = Sprite::createBlank({20, 20});
        spinner->runAction(
            repeatForever(sequence(flipX(true), delay(0.2), flipX(false), delay(0.2))));
        layer->addChild(spinner, 39);

        // Needs the finished tree, as children added later would be missing from the totals.
        count(*scene);
        runner.runFirstScene(scene);
        // Warm up: every reused buffer reaches its steady size.
        for (int i = 0; i < 600; ++i) {
            runner.stepFrame();
            // Warm-up taps also raise taps and presses, hence the + 600 in hits_per_frame: after
            // 1000 measured frames, 3200 hits over 1600 frames give 2.
            runner.tap({100, 300});
            runner.tap({80, 80});
        }
    }
    // Counts the node itself and then its children recursively, so the scene and the small shadow
    // sprites are included.
    void count(Node& node) {
        ++nodes;
        actions += node.runningActionCount();
        listeners += node.touchListeners().size();
        for (const auto& c : node.children()) {
            count(*c);
        }
    }
};

void BM_HeadlessFrame(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count; each
    // call builds a fresh scene.
    MainLikeScene main;
    auto& runner = SceneRunner::shared();
    long long before = allocationCount();
    for (auto _ : state) {
        runner.stepFrame();
    }
    // Taken before the counters are filled in, because adding entries to state.counters can itself
    // allocate.
    long long allocations = allocationCount() - before;
    // Shows that the counter is hooked in: building the scene allocated.
    state.counters["setup_allocs"] = static_cast<double>(before);
    state.counters["nodes"] = static_cast<double>(main.nodes);
    state.counters["actions"] = static_cast<double>(main.actions);
    state.counters["listeners"] = static_cast<double>(main.listeners);
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HeadlessFrame);

// The same frame plus two taps: one on a temptation, one on a menu button.
void BM_HeadlessFrameWithTaps(benchmark::State& state) {
    MainLikeScene main;
    auto& runner = SceneRunner::shared();
    // Read after construction, so building and warming up stay out of the per-frame figure.
    long long before = allocationCount();
    for (auto _ : state) {
        runner.stepFrame();
        runner.tap({100, 300});
        runner.tap({80, 80});
    }
    long long allocations = allocationCount() - before;
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    // Both taps land: one press and one temptation tap per frame.
    state.counters["hits_per_frame"] = static_cast<double>(main.presses + main.taps) /
                                       static_cast<double>(state.iterations() + 600);
}
BENCHMARK(BM_HeadlessFrameWithTaps);

}  // namespace

// Supplies main(), which runs the benchmarks registered above.
BENCHMARK_MAIN();
