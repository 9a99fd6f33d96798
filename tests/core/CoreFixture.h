/*
 * Gives the core tests a running scene that they step by hand, and helpers that put made-up
 * pictures and sprite frames into the engine's shared caches, where engine code then finds them by
 * name.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/image/SpriteFrameCache.h"
#include "engine/image/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneRunner.h"

namespace core_tests {

// A picture of w x h pixels registered under `name`.
inline std::shared_ptr<engine::Texture> picture(const std::string& name, int w, int h) {
    engine::Image image;
    image.width = w;
    image.height = h;
    // Four bytes for each pixel, all 255, make it opaque white. The cast comes first so that the
    // whole product is computed as size_t and not as int.
    image.rgba.assign(static_cast<std::size_t>(w) * h * 4, 255);
    return engine::TextureCache::shared().add(name, std::move(image));
}
inline void frame(const std::string& name, const std::shared_ptr<engine::Texture>& texture,
                  engine::Rect rect) {
    auto f = std::make_shared<engine::SpriteFrame>();
    f->texture = texture;
    f->rect = rect;
    engine::SpriteFrameCache::shared().addFrame(name, f);
}

// A running scene on a fresh runner, stepped at 1/60 s.
class CoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scene = engine::Scene::create();
        runner().runFirstScene(scene);
    }
    static engine::SceneRunner& runner() { return engine::SceneRunner::shared(); }
    // Sixty steps make one second, so a test writes 0.5 s as frames(30).
    static void frames(int n) {
        for (int i = 0; i < n; ++i) {
            runner().stepFrame();
        }
    }
    std::shared_ptr<engine::Scene> scene;
};

// Records named events in order.
struct Journal {
    std::vector<std::string> entries;
    void add(std::string e) { entries.push_back(std::move(e)); }
};

}  // namespace core_tests
