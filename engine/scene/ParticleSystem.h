#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/Geometry.h"
#include "engine/image/Texture.h"

#include "engine/scene/Node.h"

namespace engine {

// The simulation a particle node shows; the particle engine supplies it.
class ParticleSource {
  public:
    // One particle as drawn: a square of `size` points centred on `position` (node space),
    // turned by `rotation` degrees clockwise.
    struct Quad {
        Vec2 position;
        float size = 0;
        float rotation = 0;
        Color4B color;
    };

    virtual ~ParticleSource() = default;
    virtual void step(float dt) = 0;
    virtual void restart() = 0;
    // Emission is over and no particle is left.
    virtual bool finished() const = 0;

    // What the renderer draws: the particles alive now, each with the source's texture
    // (nullptr: untextured squares) and blending.
    virtual size_t quadCount() const { return 0; }
    virtual Quad quad(size_t /*index*/) const { return {}; }
    virtual const std::shared_ptr<Texture>& texture() const {
        static const std::shared_ptr<Texture> none;
        return none;
    }
    // GL blend factors of the colour channels; normal alpha blending unless the source says.
    struct Blend {
        uint32_t source = 0x0302;       // GL_SRC_ALPHA
        uint32_t destination = 0x0303;  // GL_ONE_MINUS_SRC_ALPHA
    };
    virtual Blend blend() const { return {}; }
};

// A node that advances its particle source every frame while it is running, and can remove
// itself once the source has finished.
class ParticleSystem : public Node {
  public:
    explicit ParticleSystem(std::unique_ptr<ParticleSource> source);
    static std::shared_ptr<ParticleSystem> create(std::unique_ptr<ParticleSource> source) {
        return std::make_shared<ParticleSystem>(std::move(source));
    }
    NodeKind kind() const override { return NodeKind::Particles; }

    ParticleSource* source() const { return source_.get(); }
    void restart();
    void setRemoveWhenFinished(bool on) { removeWhenFinished_ = on; }
    bool removeWhenFinished() const { return removeWhenFinished_; }

    void update(float dt) override;

  private:
    std::unique_ptr<ParticleSource> source_;
    bool removeWhenFinished_ = false;
};

}  // namespace engine
