#pragma once

#include <memory>

#include "engine/base/Geometry.h"
#include "engine/scene/ColorLayer.h"

// The debut overlay: a dark full-window layer in which the girl's new look slides into two
// framed panels. It never removes itself; its owner removes it or replaces the scene.
class EvoEffect : public engine::ColorLayer {
  public:
    // A ready overlay (the music is stopped), or nullptr when it cannot be built.
    static std::shared_ptr<EvoEffect> create();
    EvoEffect();
    ~EvoEffect() override;

    // Plays the sequence with the girl picture number `look` (two digits in the file name:
    // an area 0..9, 10 or 99).
    void start(int look);

    // The veil drawn behind the panels (black at alpha 200).
    engine::ColorLayer* shade() const { return shade_.get(); }

  private:
    bool init();
    void addPanel(int look, engine::Vec2 at, const char* stencilFile, const char* coverFile,
                  engine::Vec2 girlStart, engine::Vec2 girlMove, int panelZ, int coverZ);

    engine::Size visibleSize_;
    engine::Vec2 visibleOrigin_;
    std::shared_ptr<engine::ColorLayer> shade_;
};
