/*
 * Measures the visible area and builds the sheets, pictures, labels and skip control that a story
 * screen is put together from. takeGeometry has to run before cx(), cy() or top() is used, since
 * those compute from the members it fills. The add helpers give the new node to its parent, and
 * those that return it hand back a plain pointer for further set-up.
 */
#include "story/StoryScreen.h"

#include "engine/base/Log.h"
#include "engine/image/TextureCache.h"
#include "engine/scene/SceneRunner.h"
#include "story/Skip.h"

using namespace engine;

namespace {
constexpr const char* kFont = window_parts::kFont;
}  // namespace

void StoryScreen::takeGeometry() {
    auto& runner = SceneRunner::shared();
    visibleSize_ = runner.visibleSize();
    windowSize_ = runner.windowSize();
    visibleOrigin_ = runner.visibleOrigin();
}

void StoryScreen::leaveTo(SceneId id, SceneTransition transition) {
    if (leaving_) {
        return;
    }
    // Set before the request, so a second call is turned away even if it arrives while replace is
    // still running. Nothing clears the flag: one instance leaves once.
    leaving_ = true;
    SceneDirectory::replace(id, transition);
}

ColorLayer* StoryScreen::addSheet(Color3B color, uint8_t opacity) {
    auto sheet = ColorLayer::create({color.r, color.g, color.b, 255});
    sheet->setOpacity(opacity);
    // Taken before the move, after which the local smart pointer may no longer be read. Two sheets
    // share one z and tag, so callers tell them apart by this pointer.
    ColorLayer* raw = sheet.get();
    addChild(std::move(sheet), tags::kWindow, tags::kWindow);
    return raw;
}

Sprite* StoryScreen::addPicture(Node& parent, const std::string& file, Vec2 at, int z, int tag) {
    auto sprite = Sprite::create(file);
    if (!sprite) {
        return nullptr;
    }
    sprite->setPosition(at);
    Sprite* raw = sprite.get();
    parent.addChild(std::move(sprite), z, tag);
    return raw;
}

std::shared_ptr<Label> StoryScreen::makeText(std::string text, float size, Color3B color,
                                             TextAlign align, float width) {
    TextStyle style;
    style.fontFile = kFont;
    style.fontSize = size;
    style.dimensions = {width, 0};
    style.align = align;
    auto label = Label::create(std::move(text), style);
    label->setColor(color);
    return label;
}

void StoryScreen::addSkip(std::function<void()> callback) {
    auto skip = Skip::create();
    // Without a skip control the screen still works; it just has to run to its end.
    if (!skip) {
        return;
    }
    skip->setCallBack(std::move(callback));
    addChild(std::move(skip), tags::kSkip, tags::kSkip);
}

Animation StoryScreen::pictureAnimation(const std::vector<std::string>& files,
                                        double secondsPerPicture) {
    Animation animation;
    animation.secondsPerFrame = secondsPerPicture;
    // Files that load keep their order and the rest shorten the run: four files at 0.5 s with one
    // missing last 1.5 s. If none loads, the animation has no frames.
    for (const auto& file : files) {
        auto texture = TextureCache::shared().load(file);
        if (!texture) {
            continue;  // logged by the cache; the page-turn skips the missing page
        }
        auto frame = std::make_shared<SpriteFrame>();
        // The rect covers the whole texture and must be filled before the next line moves the
        // texture away.
        frame->rect = {0, 0, texture->contentSize().width, texture->contentSize().height};
        frame->texture = std::move(texture);
        animation.frames.push_back(std::move(frame));
    }
    return animation;
}
