#pragma once

#include <functional>

#include "engine/input/TouchListener.h"
#include "engine/scene/Node.h"

// How the wandering pictures of the main scene take a tap: a touch that begins on the node's
// picture (in its parent's space) while `touchable` is true is the node's alone; its end calls
// `tapped`. `touchable` is a flag of the node, read at each touch. Returns the listener, owned
// by the node.
engine::TouchListener* addTapClaim(engine::Node& node, const bool& touchable,
                                   std::function<void(const engine::Touch&)> tapped);
