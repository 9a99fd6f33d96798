#pragma once

#include <memory>
#include <string>

#include "engine/base/Geometry.h"
#include "engine/scene/Label.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"

// Pieces the windows and buttons of the main scene and the menus are made of.
namespace window_parts {

inline constexpr const char* kFont = "fonts/boku2bold.ttf";
inline constexpr engine::Color3B kBrown{73, 53, 40};

// The nine-slice window frame "window_waku.png" of that size at a point, added to `parent`.
void addFrame(engine::Node& parent, engine::Size size, engine::Vec2 at);
// A label in the game's font; colour white unless given. Wraps at `wrapWidth` when not 0,
// lines centred.
std::shared_ptr<engine::Label> label(const std::string& text, float size,
                                     engine::Color3B color = {255, 255, 255}, float wrapWidth = 0);
// Adds `item` alone in a menu at (0, 0) to `parent`; returns the menu.
std::shared_ptr<engine::Menu> addAlone(engine::Node& parent, std::shared_ptr<engine::MenuItem> item,
                                       int z = 0, int tag = engine::Node::kNoTag);
// A button from a picture file whose pressed look is the picture at 0.95 tinted grey (the
// engine's plain stand-in when the picture is missing).
std::shared_ptr<engine::MenuItem> pressableImage(const std::string& file,
                                                 engine::MenuItem::Callback callback);
// The same from an atlas frame.
std::shared_ptr<engine::MenuItem> pressableFrame(const std::string& frame,
                                                 engine::MenuItem::Callback callback);

}  // namespace window_parts
