#pragma once

#include <memory>

#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace engine {

// The physics world of a scene, stepped by the scene once a frame.
class ScenePhysicsWorld final : public SceneWorld {
  public:
    PhysicsWorld& physics() { return world_; }
    void step(float dt) override { world_.step(dt); }

    // The physics world of the scene, or nullptr when it has none.
    static PhysicsWorld* of(Scene* scene);
    // Gives a scene a world (replacing any) and returns it.
    static PhysicsWorld& attachTo(Scene& scene);

  private:
    PhysicsWorld world_;
};

// A physics body carried by a node: it joins the scene's world when the node enters the scene
// and leaves it when the node leaves. The node's position (in its parent, which the game keeps
// aligned with the scene) follows the body, and moving the node carries the body.
class NodePhysicsBody final : public NodeBody, public BodyOwner {
  public:
    explicit NodePhysicsBody(std::unique_ptr<PhysicsBody> body, bool followRotation = true);
    ~NodePhysicsBody() override;

    // Attaches a body to a node (the node owns it) and returns the body for setting up.
    static PhysicsBody& attach(Node& node, std::unique_ptr<PhysicsBody> body,
                               bool followRotation = true);
    // The body a node carries, or nullptr.
    static PhysicsBody* bodyOf(const Node& node);

    PhysicsBody& body() { return *body_; }

    void attached(Node& node, Scene& scene) override;
    void detached(Node& node) override;

    Vec2 ownerPosition() const override;
    float ownerRotation() const override;
    void placeOwner(Vec2 position, float rotationDegrees) override;

  private:
    std::unique_ptr<PhysicsBody> body_;
    Node* node_ = nullptr;  // set while attached; the node owns this object
    bool followRotation_;
};

}  // namespace engine
