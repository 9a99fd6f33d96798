/*
 * Builds sprites from files, cached frames, textures or a plain colour, each factory ending in
 * setFrame, setTexture or a direct setup of size and rectangle. The two setters keep texture,
 * rectangle, frame and content size in step, so a change to one of these belongs in a setter. A
 * factory given nothing to show returns nullptr, while a setter given null leaves the sprite as it
 * was.
 */
#include "engine/scene/Sprite.h"

#include "engine/base/Log.h"
#include "engine/image/TextureCache.h"

namespace engine {

Sprite::Sprite() {
    setAnchor({0.5f, 0.5f});
}

std::shared_ptr<Sprite> Sprite::create(const std::string& file) {
    auto texture = TextureCache::shared().load(file);
    if (!texture) {
        return nullptr;  // the cache has logged why
    }
    return createWithTexture(std::move(texture));
}

std::shared_ptr<Sprite> Sprite::createWithFrameName(const std::string& name) {
    auto frame = SpriteFrameCache::shared().find(name);
    if (!frame) {
        logWarning("no sprite frame named %s", name.c_str());
        return nullptr;
    }
    return createWithFrame(std::move(frame));
}

std::shared_ptr<Sprite> Sprite::createWithFrame(std::shared_ptr<SpriteFrame> frame) {
    if (!frame) {
        return nullptr;
    }
    auto sprite = std::make_shared<Sprite>();
    sprite->setFrame(std::move(frame));
    return sprite;
}

std::shared_ptr<Sprite> Sprite::createWithTexture(std::shared_ptr<Texture> texture) {
    if (!texture) {
        return nullptr;
    }
    auto sprite = std::make_shared<Sprite>();
    sprite->setTexture(std::move(texture));
    return sprite;
}

std::shared_ptr<Sprite> Sprite::createBlank(Size size, Color3B color) {
    auto sprite = std::make_shared<Sprite>();
    sprite->setContentSize(size);
    // With no texture the rectangle merely mirrors the content size.
    sprite->textureRect_ = {0, 0, size.width, size.height};
    sprite->setColor(color);
    return sprite;
}

void Sprite::setFrame(std::shared_ptr<SpriteFrame> frame) {
    if (!frame) {
        return;
    }
    // These reads must come before the move below, which empties the parameter.
    texture_ = frame->texture;
    textureRect_ = frame->rect;
    setContentSize(frame->contentSize());
    frame_ = std::move(frame);
}

void Sprite::setTexture(std::shared_ptr<Texture> texture) {
    if (!texture) {
        return;
    }
    // Drops any earlier frame, so frame() never describes a picture that has been replaced.
    frame_.reset();
    Size size = texture->contentSize();
    textureRect_ = {0, 0, size.width, size.height};
    setContentSize(size);
    texture_ = std::move(texture);
}

}  // namespace engine
