/*
 * Builds stretchable sprites from a picture file, a cached frame's name or a frame. The three ways
 * meet in createWithFrame, which settles the centre rectangle that the inset getters subtract from
 * the picture's size.
 */
#include "engine/scene/NineSliceSprite.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/image/TextureCache.h"

namespace engine {

NineSliceSprite::NineSliceSprite() {
    setAnchor({0.5f, 0.5f});
}

std::shared_ptr<NineSliceSprite> NineSliceSprite::create(const std::string& file, Rect centre) {
    auto texture = TextureCache::shared().load(file);
    if (!texture) {
        return nullptr;
    }
    auto frame = std::make_shared<SpriteFrame>();
    Size size = texture->contentSize();
    // The frame covers the whole texture, so a plain file goes through the same path as an atlas
    // frame.
    frame->rect = {0, 0, size.width, size.height};
    frame->texture = std::move(texture);
    return createWithFrame(std::move(frame), centre);
}

std::shared_ptr<NineSliceSprite> NineSliceSprite::createWithFrameName(const std::string& name,
                                                                      Rect centre) {
    auto frame = SpriteFrameCache::shared().find(name);
    if (!frame) {
        logWarning("no sprite frame named %s", name.c_str());
        return nullptr;
    }
    return createWithFrame(std::move(frame), centre);
}

std::shared_ptr<NineSliceSprite> NineSliceSprite::createWithFrame(
    std::shared_ptr<SpriteFrame> frame, Rect centre) {
    if (!frame) {
        return nullptr;
    }
    auto sprite = std::make_shared<NineSliceSprite>();
    Size size = frame->contentSize();
    // A 90 x 60 picture with no centre gets {30, 20, 30, 20}.
    if (centre.size.width <= 0 || centre.size.height <= 0) {
        centre = {size.width / 3, size.height / 3, size.width / 3, size.height / 3};
    }
    // A centre reaching outside the picture would give negative borders.
    float x0 = std::clamp(centre.minX(), 0.0f, size.width);
    float y0 = std::clamp(centre.minY(), 0.0f, size.height);
    // Clamping from x0 up keeps the width from going negative: in a picture 90 wide, a centre from
    // 80 to 110 becomes 80 to 90, leaving a right inset of 0.
    float x1 = std::clamp(centre.maxX(), x0, size.width);
    float y1 = std::clamp(centre.maxY(), y0, size.height);
    sprite->centre_ = {x0, y0, x1 - x0, y1 - y0};
    sprite->frame_ = std::move(frame);
    sprite->setContentSize(size);
    return sprite;
}

}  // namespace engine
