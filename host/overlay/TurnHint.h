#pragma once

#include <memory>

#include "engine/base/Geometry.h"
#include "engine/scene/Label.h"
#include "engine/scene/Node.h"

// On a landscape window too low for the portrait column's text to read, the bars beside the
// column ask the player to turn the phone: 请将手机竖过来, in both bars, never over the game.
// Too low means that the game's 26-point body text would be drawn under 11 window pixels (CSS
// pixels in the browser): a window that shows the whole design under 433 pixels high. An
// overlay that takes no input; update() allocates only when the bars change size.
class TurnHint {
  public:
    static constexpr const char* kText = "请将手机竖过来";
    static constexpr float kBodyTextSize = 26;      // design points
    static constexpr float kSmallestReadable = 11;  // window pixels
    static constexpr float kHintSize = 24;          // window pixels, the hint's own characters
    // The overlay's tag: what it draws lies in the bars on purpose (the layout check knows it).
    static constexpr int kTag = 150;

    TurnHint();
    ~TurnHint();
    TurnHint(const TurnHint&) = delete;
    TurnHint& operator=(const TurnHint&) = delete;

    // Shows or hides the hint for the running screen's fit; `pixelsPerUnit`: frame pixels per
    // window pixel (2 on a double-density screen).
    void update(float pixelsPerUnit);
    // Whether a frame of that size (pixels), drawn at that many window units per design point,
    // wants the hint.
    static bool wanted(engine::Size frame, float unitsPerPoint);

    bool shown() const;
    engine::Label* left() const { return left_.get(); }
    engine::Label* right() const { return right_.get(); }

  private:
    void restyle(float fontSize, bool vertical);

    std::shared_ptr<engine::Node> root_;
    std::shared_ptr<engine::Label> left_;
    std::shared_ptr<engine::Label> right_;
    float fontSize_ = 0;
    bool vertical_ = false;
};
