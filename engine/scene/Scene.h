#pragma once

#include <memory>

#include "engine/scene/Node.h"

namespace engine {

// Something a scene advances once a frame, after actions, updates and scheduled calls: the
// physics world plugs in here.
class SceneWorld {
  public:
    virtual ~SceneWorld() = default;
    virtual void step(float dt) = 0;
};

// The root of a tree that the scene runner shows. As big as the window (design points), with
// its anchor as a pivot only.
class Scene : public Node {
  public:
    Scene();
    static std::shared_ptr<Scene> create() { return std::make_shared<Scene>(); }
    NodeKind kind() const override { return NodeKind::Scene; }

    // Takes ownership; nullptr removes the world.
    void setWorld(std::unique_ptr<SceneWorld> world) { world_ = std::move(world); }
    SceneWorld* world() const { return world_.get(); }
    void stepWorld(float dt) {
        if (world_) {
            world_->step(dt);
        }
    }

  private:
    std::unique_ptr<SceneWorld> world_;
};

}  // namespace engine
