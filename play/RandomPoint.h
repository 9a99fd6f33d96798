#pragma once

#include "engine/base/Geometry.h"

// Where temptations and the visitor wander: x keeps a picture of width `contentWidth` inside
// the visible width; y lies between 200 (design coordinates) and 400 below the visible top.
engine::Vec2 randomWanderPoint(float contentWidth);
