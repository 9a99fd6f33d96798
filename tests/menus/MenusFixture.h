#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/KeyValueStore.h"
#include "engine/scene/Label.h"
#include "engine/scene/SceneRunner.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Menu.h"
#include "state/DataManager.h"
#include "tests/support/ScreenTest.h"

namespace menus_test {

constexpr int32_t kStart = testing_support::ScreenTest::kStart;

// A fresh game per test, as launch leaves it.
class MenusTest : public testing_support::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        freshGame();
    }


    static engine::KeyValueStore& store() { return engine::KeyValueStore::shared(); }

    // A new game as launch leaves it: no saved file, area 0 in state 2.
    void freshGame() {
        ScreenTest::relaunch();  // queued saves reach the disk first
        std::remove(DataManager::savePath().c_str());
        DataManager::getInstance().load();
    }
    // The next launch: the saved state read back.
    void relaunch() {
        ASSERT_TRUE(dm().waitForSaves());
        ScreenTest::relaunch();
        DataManager::getInstance().load();
    }

    // Shows a scene as the first one and lets one frame run.
    void show(std::shared_ptr<engine::Scene> scene) {
        ASSERT_TRUE(scene);
        runner().runFirstScene(std::move(scene));
        runner().stepFrame();
    }
    // A tap at a design point, then one frame.
    void tapAt(engine::Vec2 p) {
        runner().tap(p);
        runner().stepFrame();
    }

    std::vector<std::string> views() const { return host->textsPassedTo("CCGATrackerSendView"); }
    bool viewed(const std::string& name) const {
        auto v = views();
        return std::find(v.begin(), v.end(), name) != v.end();
    }
    int hostCalls(const std::string& method) const {
        return static_cast<int>(host->callsTo(method).size());
    }
};

// Every node below `root` (depth first) that is of type T and passes `pred`.
template <class T, class Pred>
std::vector<T*> findAll(engine::Node& root, Pred pred) {
    std::vector<T*> found;
    std::vector<engine::Node*> stack{&root};
    while (!stack.empty()) {
        engine::Node* n = stack.back();
        stack.pop_back();
        if (auto* t = dynamic_cast<T*>(n); t && pred(*t)) {
            found.push_back(t);
        }
        for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) {
            stack.push_back(it->get());
        }
    }
    return found;
}

// Sprites showing a picture file (by the texture's name).
std::vector<engine::Sprite*> spritesOf(engine::Node& root, const std::string& file);
// Labels with exactly that text.
std::vector<engine::Label*> labelsWith(engine::Node& root, const std::string& text);
// Menu items whose normal picture is that file or frame.
std::vector<engine::MenuItem*> itemsOf(engine::Node& root, const std::string& picture);
// The world centre of a node's content.
engine::Vec2 worldCentre(const engine::Node& node);

}  // namespace menus_test
