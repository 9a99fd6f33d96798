#include "engine/scene/ProgressBar.h"

#include <algorithm>

namespace engine {

ProgressBar::ProgressBar() {
    setAnchor({0.5f, 0.5f});
}

std::shared_ptr<ProgressBar> ProgressBar::create(std::shared_ptr<Sprite> sprite) {
    if (!sprite) {
        return nullptr;
    }
    auto bar = std::make_shared<ProgressBar>();
    bar->setContentSize(sprite->contentSize());
    bar->sprite_ = std::move(sprite);
    return bar;
}

std::shared_ptr<ProgressBar> ProgressBar::create(const std::string& file) {
    return create(Sprite::create(file));
}

void ProgressBar::setPercentage(float percent) {
    percentage_ = std::clamp(percent, 0.0f, 100.0f);
}

Rect ProgressBar::shownRect() const {
    Size size = contentSize();
    float p = percentage_ / 100.0f;
    // Along an axis that changes, the shown part is p of the length placed around the
    // midpoint; along one that does not, all of it.
    auto span = [p](float length, float mid, float rate) {
        float shown = length * (1.0f - rate + rate * p);
        float start = (length - shown) * mid;
        return std::pair{start, shown};
    };
    auto [x, w] = span(size.width, std::clamp(midpoint_.x, 0.0f, 1.0f),
                       std::clamp(changeRate_.x, 0.0f, 1.0f));
    auto [y, h] = span(size.height, std::clamp(midpoint_.y, 0.0f, 1.0f),
                       std::clamp(changeRate_.y, 0.0f, 1.0f));
    return {x, y, w, h};
}

}  // namespace engine
