#pragma once

#include "engine/base/Geometry.h"

namespace engine {

// One finger on the screen, in design points (origin bottom left, y up).
struct Touch {
    int id = 0;
    Vec2 location;          // where the finger is now
    Vec2 previousLocation;  // where it was at the previous event of this touch
    Vec2 startLocation;     // where it went down
};

}  // namespace engine
