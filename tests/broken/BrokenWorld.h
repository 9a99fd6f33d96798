#pragma once

// The game run on a copy of the asset pack with some of its files taken away. Every screen is
// entered on its own (no scene is registered, so where it leads is only recorded), driven
// through its sequence and its buttons, and drawn now and then through a real GL context.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bridge/RecordingHost.h"
#include "engine/base/Value.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneDrawer.h"
#include "engine/scene/Scene.h"
#include "tests/support/TestSupport.h"

namespace broken_test {

constexpr int32_t kStart = 1'700'000'000;

// One file of the pack as the manifest lists it ("picture", "frame", "music", ...).
struct PackEntry {
    std::string path;
    std::string kind;
};
const std::vector<PackEntry>& packManifest();

// What a case takes out of the pack.
struct BrokenCase {
    std::string name;
    // Files removed from the copy.
    std::function<bool(const PackEntry&)> removes;
    // Files whose absence is logged once per player action (each tap asks for them afresh):
    // never while nothing happens, but more than a few times on a busy visit.
    std::set<std::string> loggedPerAction = {};
};

class BrokenRun;

// One screen entered with a saved game, driven, and where it leads with the whole pack.
struct Visit {
    std::string name;
    std::function<std::shared_ptr<engine::Scene>()> scene;
    engine::ValueMap save;  // keys of the saved game; empty: a first launch
    std::function<void(BrokenRun&)> drive;
    // Files the screen asks for on this visit: each one missing must be reported.
    std::vector<std::string> asks;
    // The scenes it asks for, in order, with the whole pack (names joined by ","), then after
    // " | " whatever `fact` reports.
    std::string outcome;
    std::function<std::string(BrokenRun&)> fact;
};
const std::vector<Visit>& visits();

// The world of one case: the copied pack, the GL context, and what one visit needs.
class BrokenRun {
  public:
    BrokenRun(const BrokenCase& c, engine::Window& window, engine::Renderer& renderer);
    ~BrokenRun();

    // Runs the visit and checks it against the case's expectations; `expected` is the outcome
    // in this case.
    void check(const Visit& visit, const std::string& expected);

    // --- for the drives -------------------------------------------------------------------
    // Frames of 1/60 s; the frame is drawn now and then.
    void frames(int n);
    void tap(engine::Vec2 point);
    // Taps the button drawn with that picture or atlas frame; false when there is none.
    bool tapItem(const std::string& name);
    // Taps `point` every `every` frames until the screen asks for another scene, at most
    // `limit` frames.
    void tapUntilLeaving(engine::Vec2 point, int every, int limit);
    void advanceClock(int seconds);
    // Taps a temptation of the main scene where nothing above it takes the touch.
    bool tapTemptation();
    // Taps the rare visitor of the main scene; false when there is none.
    bool tapVisitor();
    engine::Node& screen() const;
    RecordingHost& host() { return *host_; }

    const std::set<std::string>& removed() const { return removed_; }

  private:
    void enter(const Visit& visit);
    void draw();
    void checkLeftOut(const std::string& visit) const;

    testing_support::TempDir pack_;
    std::set<std::string> removed_;
    // Names whose absence may be logged: the removed files, and every atlas frame once the
    // atlas is gone.
    std::set<std::string> mentionable_;
    std::set<std::string> loggedPerAction_;
    bool atlasRemoved_ = false;
    bool fontRemoved_ = false;
    bool musicRemoved_ = false;
    engine::Window& window_;
    engine::Renderer& renderer_;
    std::unique_ptr<engine::SceneDrawer> drawer_;
    std::unique_ptr<testing_support::TempDir> saves_;
    std::shared_ptr<RecordingHost> host_;
    std::shared_ptr<engine::VirtualWallClock> clock_;
    int frameNo_ = 0;
};

}  // namespace broken_test
