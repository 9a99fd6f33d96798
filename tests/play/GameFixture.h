#pragma once

#include <memory>
#include <vector>

#include "engine/image/SpriteFrameCache.h"
#include "engine/nodephysics/NodePhysics.h"
#include "play/Game.h"
#include "play/Mob.h"
#include "play/kit/Modal.h"
#include "play/kit/Tags.h"
#include "tests/play/PlayFixture.h"

namespace play_test {

inline engine::ValueArray ints(std::initializer_list<int> items) {
    engine::ValueArray out;
    for (int item : items) {
        out.emplace_back(item);
    }
    return out;
}

// The main scene running on the design screen (768 x 1024, centre (384, 512)).
class GameTest : public PlayTest {
  protected:
    void start() {
        runner().runFirstScene(Game::scene());
        game = static_cast<Game*>(SceneDirectory::screenOf(runner().runningScene()));
        ASSERT_NE(game, nullptr);
    }

    std::vector<Mob*> mobs() const {
        std::vector<Mob*> out;
        for (int tag = 4; tag <= 13; ++tag) {
            if (auto* mob = game->childByTag<Mob>(tag)) {
                out.push_back(mob);
            }
        }
        return out;
    }
    int mobCount() const { return static_cast<int>(mobs().size()); }
    Modal* window() const { return game->childByTag<Modal>(tags::kWindow); }

    // Taps the middle of a frame-picture button whose anchor point is `at`.
    void tapFrameButton(const char* frame, engine::Vec2 anchor, engine::Vec2 at) {
        auto found = engine::SpriteFrameCache::shared().find(frame);
        ASSERT_TRUE(found) << frame;
        const engine::Size s = found->contentSize();
        runner().tap({at.x + (0.5f - anchor.x) * s.width, at.y + (0.5f - anchor.y) * s.height});
    }
    void tapOk() { tapFrameButton("button_0.png", {0.5f, 0.5f}, {384, 512 - 95}); }

    // Taps the temptation drawn on top at its centre.
    void tapMob(Mob& mob) { runner().tap(mob.position()); }

    Game* game = nullptr;  // owned by the running scene
};

}  // namespace play_test
