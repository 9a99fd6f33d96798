#pragma once

#include <memory>
#include <string>

#include "engine/scene/Sprite.h"

namespace engine {

// How a progress bar uncovers its picture.
enum class ProgressBarType {
    Radial = 0,  // a sweep around the midpoint
    Bar = 1,     // a rectangle growing from the midpoint along the change rate
};

// Shows part of a picture according to a percentage. The picture is held, not a child; the bar
// takes its content size.
class ProgressBar : public Node {
  public:
    ProgressBar();
    static std::shared_ptr<ProgressBar> create(std::shared_ptr<Sprite> sprite);
    // nullptr when the picture is missing.
    static std::shared_ptr<ProgressBar> create(const std::string& file);
    NodeKind kind() const override { return NodeKind::ProgressBar; }

    Sprite* sprite() const { return sprite_.get(); }
    ProgressBarType type() const { return type_; }
    void setType(ProgressBarType type) { type_ = type; }
    // Where the bar grows from, (0, 0) bottom left .. (1, 1) top right of the picture.
    Vec2 midpoint() const { return midpoint_; }
    void setMidpoint(Vec2 m) { midpoint_ = m; }
    // How much each axis grows with the percentage: (1, 0) grows horizontally only.
    Vec2 changeRate() const { return changeRate_; }
    void setChangeRate(Vec2 r) { changeRate_ = r; }
    // 0..100; values outside are clamped.
    float percentage() const { return percentage_; }
    void setPercentage(float percent);
    // The part of the picture shown by a bar, in node points (origin bottom left).
    Rect shownRect() const;

  private:
    std::shared_ptr<Sprite> sprite_;
    ProgressBarType type_ = ProgressBarType::Radial;
    Vec2 midpoint_{0.5f, 0.5f};
    Vec2 changeRate_{1, 1};
    float percentage_ = 0;
};

}  // namespace engine
