#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/nav/SceneDirectory.h"
#include "engine/actions/Animate.h"
#include "engine/base/Geometry.h"
#include "engine/scene/ColorLayer.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "play/kit/Tags.h"
#include "play/kit/WindowParts.h"

// What the story screens share: the visible area taken when the screen is built, the
// full-window fade sheets, texts in the story font, and a way out that asks for the next
// scene only once (a skip pressed as a sequence ends must not lead twice).
class StoryScreen : public ScreenLayer {
  public:
    // The brown of body text.
    static constexpr engine::Color3B kBrown = window_parts::kBrown;

  protected:
    // Reads the visible size, origin and window size.
    void takeGeometry();
    float cx() const { return visibleOrigin_.x + visibleSize_.width / 2; }
    float cy() const { return visibleOrigin_.y + visibleSize_.height / 2; }
    float top() const { return visibleOrigin_.y + visibleSize_.height; }

    // Requests the scene once; later calls are ignored.
    void leaveTo(SceneId id, engine::SceneTransition transition = engine::SceneTransition::none());
    bool leaving() const { return leaving_; }

    // A full-window sheet of that colour and opacity, added at z and tag 140.
    engine::ColorLayer* addSheet(engine::Color3B color, uint8_t opacity);
    // A picture added to `parent` at `at` (centred), or nullptr when it cannot be loaded.
    engine::Sprite* addPicture(engine::Node& parent, const std::string& file, engine::Vec2 at,
                               int z = 0, int tag = engine::Node::kNoTag);
    // A label in the story font; width 0 does not wrap.
    static std::shared_ptr<engine::Label> makeText(
        std::string text, float size, engine::Color3B color,
        engine::TextAlign align = engine::TextAlign::Left, float width = 0);
    // The skip control at z and tag 141.
    void addSkip(std::function<void()> callback);

    // Pictures shown one after another (files, not atlas frames).
    static engine::Animation pictureAnimation(const std::vector<std::string>& files,
                                              double secondsPerPicture);

    engine::Size visibleSize_;
    engine::Size windowSize_;
    engine::Vec2 visibleOrigin_;

  private:
    bool leaving_ = false;
};
