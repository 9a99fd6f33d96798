#pragma once

#include <string>

class DesktopHost;
namespace engine {
class Node;
}

// The demangled class name of a node ("Mob", "engine::Sprite"), as the dump's "class".
std::string nodeClassName(const engine::Node& node);

// The JSON text of a scripted run's dump: "scene", "state", "visibleRect", "children" (the
// screen's whole tree, each node with its box in design points), "overlays", "modalOverlay",
// "host", "bgm" and "time" (see the README's automation section).
std::string stateDumpJson(const DesktopHost& host);
