#pragma once

#include <memory>
#include <string>

#include "engine/base/Geometry.h"
#include "engine/scene/Label.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/MenuItem.h"
#include "play/kit/WindowParts.h"

// Small building blocks shared by the menu screens and the settings screen.
namespace menu_kit {

inline constexpr const char* kFont = window_parts::kFont;
inline constexpr const char* kButtonSound = "bgm_se/btn.mp3";
inline constexpr engine::Color3B kBrown = window_parts::kBrown;

// The visible part of the design area, read once when a screen is built.
struct ScreenFrame {
    engine::Size size;    // visible size
    engine::Vec2 origin;  // visible origin
    engine::Size window;  // design size

    static ScreenFrame current();
    float cx() const { return origin.x + size.width * 0.5f; }
    float cy() const { return origin.y + size.height * 0.5f; }
    float top() const { return origin.y + size.height; }
    float right() const { return origin.x + size.width; }
};

// A picture file placed at a point; nullptr (and nothing added) when it is missing.
engine::Sprite* addPicture(engine::Node& parent, const std::string& file, engine::Vec2 at,
                           engine::Vec2 anchor = {0.5f, 0.5f}, int z = 0,
                           int tag = engine::Node::kNoTag);
// A text in the game's font; `wrapWidth` 0 keeps the text's own lines.
std::shared_ptr<engine::Label> makeLabel(const std::string& text, float size,
                                         engine::Color3B color = {255, 255, 255},
                                         float wrapWidth = 0,
                                         engine::TextAlign align = engine::TextAlign::Left);
engine::Label* addLabel(engine::Node& parent, std::shared_ptr<engine::Label> label, engine::Vec2 at,
                        engine::Vec2 anchor = {0.5f, 0.5f});
// An invisible tappable rectangle (black at opacity 0).
std::shared_ptr<engine::MenuItem> makeBlankItem(engine::Size size,
                                                engine::MenuItem::Callback callback);
// Puts an item alone in a menu at (0, 0) on the parent; returns the item (nullptr stays out).
engine::MenuItem* addButton(engine::Node& parent, std::shared_ptr<engine::MenuItem> item,
                            engine::Vec2 at, engine::Vec2 anchor = {0.5f, 0.5f}, int z = 0,
                            int tag = engine::Node::kNoTag);
// The window frame ("window_waku.png" with 60-point caps) at a size, centred on a point.
void addWindowBorder(engine::Node& parent, engine::Size size, engine::Vec2 at);
// Shown 0.5 s, hidden 0.5 s, for ever.
void blinkForever(engine::Node& node);

}  // namespace menu_kit
