/*
 * Lets a scene own a PhysicsWorld and a node own a PhysicsBody, and keeps the two placements in
 * step. When a node enters a scene, its body first takes over the node's placement and then joins
 * the world, if the scene has one. While attached, placement is converted between world
 * coordinates and those of the node's parent.
 */
#include "engine/nodephysics/NodePhysics.h"

namespace engine {

PhysicsWorld* ScenePhysicsWorld::of(Scene* scene) {
    auto* world = scene ? dynamic_cast<ScenePhysicsWorld*>(scene->world()) : nullptr;
    return world ? &world->physics() : nullptr;
}

PhysicsWorld& ScenePhysicsWorld::attachTo(Scene& scene) {
    auto world = std::make_unique<ScenePhysicsWorld>();
    // The reference stays valid after the move below: moving the unique_ptr hands over the
    // pointer, not the object.
    PhysicsWorld& physics = world->physics();
    scene.setWorld(std::move(world));
    return physics;
}

NodePhysicsBody::NodePhysicsBody(std::unique_ptr<PhysicsBody> body, bool followRotation)
    : body_(std::move(body)), followRotation_(followRotation) {}

NodePhysicsBody::~NodePhysicsBody() {
    body_->setOwner(nullptr);
    if (body_->world()) {
        body_->world()->removeBody(*body_);
    }
}

PhysicsBody& NodePhysicsBody::attach(Node& node, std::unique_ptr<PhysicsBody> body,
                                     bool followRotation) {
    auto holder = std::make_unique<NodePhysicsBody>(std::move(body), followRotation);
    PhysicsBody& result = holder->body();
    node.setBody(std::move(holder));
    return result;
}

PhysicsBody* NodePhysicsBody::bodyOf(const Node& node) {
    auto* holder = dynamic_cast<NodePhysicsBody*>(node.body());
    return holder ? &holder->body() : nullptr;
}

void NodePhysicsBody::attached(Node& node, Scene& scene) {
    node_ = &node;
    body_->setOwner(this);
    body_->setPosition(ownerPosition());
    body_->setRotation(ownerRotation());
    if (PhysicsWorld* world = ScenePhysicsWorld::of(&scene)) {
        world->addBody(*body_);
    }
}

void NodePhysicsBody::detached(Node&) {
    // A scene without a physics world leaves the body outside any world, so there may be nothing
    // to remove.
    if (body_->world()) {
        body_->world()->removeBody(*body_);
    }
    body_->setOwner(nullptr);
    node_ = nullptr;
}

Vec2 NodePhysicsBody::ownerPosition() const {
    if (!node_) {
        return body_->position();
    }
    return node_->parent() ? node_->parent()->toWorld(node_->position()) : node_->position();
}

float NodePhysicsBody::ownerRotation() const {
    // With followRotation off the body keeps its own rotation, so attaching sets it to the value
    // it already has.
    return node_ && followRotation_ ? node_->rotation() : body_->rotation();
}

void NodePhysicsBody::placeOwner(Vec2 position, float rotationDegrees) {
    if (!node_) {
        return;
    }
    node_->setPosition(node_->parent() ? node_->parent()->toLocal(position) : position);
    if (followRotation_) {
        node_->setRotation(rotationDegrees);
    }
}

}  // namespace engine
