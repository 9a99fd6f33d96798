#include "play/RandomPoint.h"

#include "engine/base/Random.h"
#include "engine/scene/SceneRunner.h"

using namespace engine;

namespace {

// next32() modulo span; a span of zero or less (a picture as wide as the screen) gives 0.
float offsetBelow(int span) {
    return span > 0 ? static_cast<float>(Random::next32() % static_cast<uint32_t>(span)) : 0.0f;
}

}  // namespace

Vec2 randomWanderPoint(float contentWidth) {
    const Size size = SceneRunner::shared().visibleSize();
    const Vec2 origin = SceneRunner::shared().visibleOrigin();
    const float xmin = origin.x + contentWidth / 2;
    const float xmax = origin.x + size.width - contentWidth / 2;
    const int xspan = static_cast<int>(xmax - xmin);
    const float x = xmin + offsetBelow(xspan);
    const int yspan = static_cast<int>((origin.y + size.height - 400) - 200);
    const float y = 200 + offsetBelow(yspan);
    return {x, y};
}
