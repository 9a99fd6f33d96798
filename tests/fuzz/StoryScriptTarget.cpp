// A broken or hostile story script: the player loads it and is tapped through to its end on a
// headless scene, frame by frame. Every script must end, run its owner's callback once and
// leave the screen; a broken one must say why.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "bridge/BuildSettings.h"
#include "engine/base/Plist.h"
#include "engine/image/SpriteFrameCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneRunner.h"
#include "story/Scenario.h"
#include "tests/fuzz/FuzzTargets.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "story";
constexpr const char* kScript = "event/fuzz.plist";
// Frames beyond one per step: the 0.6 s the player waits before it leaves, and some slack.
constexpr int kSpareFrames = 120;
// The reader names the fault and the player says it ends the script.
constexpr int kMaxRejectionLines = 2;

void check(bool holds, const std::string& what) {
    if (!holds) {
        violation(kName, what);
    }
}

void loadAtlasOnce() {
    static bool loaded = false;
    if (loaded) {
        return;
    }
    loaded = true;
    auto& frames = engine::SpriteFrameCache::shared();
    frames.setAtlasKey({{BuildSettings::kAtlasKeyParts[0], BuildSettings::kAtlasKeyParts[1],
                         BuildSettings::kAtlasKeyParts[2], BuildSettings::kAtlasKeyParts[3]}});
    frames.addFramesFromAtlas("base0.plist", "base0.pvr.ccz");
}

// Steps the script has by the file's own account (0 when it is not a script at all).
size_t stepsIn(std::string_view bytes) {
    auto root = engine::Plist::parse(bytes, "fuzz");
    if (!root) {
        return 0;
    }
    const engine::Value* steps = root->find("scenario");
    return steps ? steps->asArray().size() : 0;
}

Verdict run(std::string_view bytes) {
    loadAtlasOnce();
    resetCase();
    writeFile(fixturePath() + kScript, bytes);
    const size_t steps = stepsIn(bytes);
    resetCaseLog();

    auto& runner = engine::SceneRunner::shared();
    auto scene = engine::Scene::create();
    runner.runFirstScene(scene);
    auto player = Scenario::create();
    check(player != nullptr, "the player could not be built");
    player->loadFile(kScript);
    const bool usable = player->scriptUsable();
    if (!usable) {
        check(caseLogLines() >= 1, "a broken script was refused without a log line");
        check(caseLogLines() <= kMaxRejectionLines,
              "one broken script logged " + std::to_string(caseLogLines()) + " lines");
    }
    scene->addChild(player, 140, 140);
    int callbacks = 0;
    player->start();
    player->setCallBack([&callbacks] { ++callbacks; });
    std::weak_ptr<Scenario> alive = player;
    player.reset();  // the scene owns it now

    const int cap = static_cast<int>(steps) + kSpareFrames;
    int frames = 0;
    for (; !alive.expired() && frames < cap; ++frames) {
        runner.tap({384, 512});
        runner.stepFrame();
    }
    check(alive.expired(), "a script of " + std::to_string(steps) + " steps had not ended after " +
                               std::to_string(cap) + " frames with a tap on each");
    for (int i = 0; i < 10; ++i) {
        runner.tap({384, 512});
        runner.stepFrame();
    }
    check(callbacks == 1, "the callback ran " + std::to_string(callbacks) + " times");
    runner.endScenes();
    checkNothingWrittenOutside(kName);
    return usable ? Verdict::Accepted : Verdict::Rejected;
}

// The generated pack's story scripts.
std::vector<std::string> seeds() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(std::string(SORVEL_ASSET_DIR) + "/event")) {
        if (entry.path().extension() == ".plist") {
            names.push_back(entry.path().string());
        }
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> files;
    for (const auto& name : names) {
        files.push_back(readFile(name));
    }
    return files;
}

}  // namespace

Target storyScriptTarget() {
    return {kName, Grammar::Xml, &seeds, &run, 32 * 1024};
}

}  // namespace fuzz
