#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/FileUtils.h"
#include "engine/base/Plist.h"
#include "engine/scene/SceneRunner.h"
#include "engine/ui/MenuItem.h"
#include "state/DataManager.h"
#include "story/Skip.h"
#include "tests/support/ScreenTest.h"

namespace story_test {

// A fresh game whose asset search finds the test's own scripts before the generated pack.
class StoryTest : public testing_support::ScreenTest {
  protected:
    std::vector<std::string> searchPathsBeforePack() const override { return {fixtures.path()}; }

    void seconds(double s) { runner().stepSeconds(s); }
    // Runs the scene now (a scene already running is ended first, so that input reaches the
    // new one at once).
    void showScene(std::shared_ptr<engine::Scene> scene) {
        if (runner().runningScene()) {
            runner().endScenes();
        }
        runner().runFirstScene(std::move(scene));
    }

    // Writes a script into the fixture folder; returns its asset name.
    std::string writeScript(const std::string& name, const engine::ValueMap& script) {
        EXPECT_TRUE(engine::FileUtils::createDirectories(fixtures.path() + "fixture"));
        const std::string asset = "fixture/" + name;
        EXPECT_TRUE(engine::Plist::writeDictionary(fixtures.file(asset), script));
        return asset;
    }
    // A script of the usual top-level keys and these steps.
    static engine::ValueMap script(engine::ValueArray steps, engine::ValueMap extra = {}) {
        engine::ValueMap map{{"bg", "story_bg_00.jpg"}, {"talkbg", "talk_window.png"},
                             {"fontcolor_r", 73},       {"fontcolor_g", 53},
                             {"fontcolor_b", 40},       {"scenario", std::move(steps)}};
        for (auto& [key, value] : extra) {
            map[key] = value;
        }
        return map;
    }

    // Music started on the backend, in order.
    std::vector<std::string> musicPlayed() const {
        std::vector<std::string> names;
        for (const auto& e : audio->events()) {
            if (e.kind == engine::RecordingAudioBackend::Event::Kind::PlayMusic) {
                names.push_back(e.name);
            }
        }
        return names;
    }
    // The centre of a skip control's button, in design points.
    static engine::Vec2 skipButtonCentre(const engine::Node& owner) {
        auto* skip = owner.childByTag<Skip>(Skip::kTag);
        EXPECT_NE(skip, nullptr);
        if (!skip || !skip->button()) {
            return {};
        }
        const engine::Size size = skip->button()->contentSize();
        return skip->button()->toWorld({size.width / 2, size.height / 2});
    }
    void pressSkip(const engine::Node& owner) { runner().tap(skipButtonCentre(owner)); }

    testing_support::TempDir fixtures;
};

}  // namespace story_test
