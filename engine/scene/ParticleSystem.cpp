/*
 * Passes frame updates and restarts on to the owned source, if any.
 */
#include "engine/scene/ParticleSystem.h"

namespace engine {

ParticleSystem::ParticleSystem(std::unique_ptr<ParticleSource> source)
    : source_(std::move(source)) {
    scheduleUpdate();
}

void ParticleSystem::restart() {
    if (source_) {
        source_->restart();
    }
    scheduleUpdate();
}

void ParticleSystem::update(float dt) {
    if (!source_) {
        return;
    }
    source_->step(dt);
    if (removeWhenFinished_ && source_->finished()) {
        // The runner's frame walk still holds this node, so removal does not destroy it
        // mid-update.
        removeFromParent();
    }
}

}  // namespace engine
