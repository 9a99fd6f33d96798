#include "engine/image/SpriteFrameCache.h"

#include <cmath>
#include <vector>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Plist.h"
#include "engine/image/TextureCache.h"
#include "engine/runtime/Runtime.h"

namespace engine {
namespace {

// Header plus the zlib stream of the largest texture we accept, with room for a stream that
// did not compress at all.
constexpr size_t kMaxAtlasFileBytes =
    kAtlasHeaderBytes + 4 + size_t{kMaxImageSide} * kMaxImageSide * 4 + 1024 * 1024;

std::optional<int64_t> wholeNumber(const Value* value) {
    if (!value) {
        return std::nullopt;
    }
    if (value->type() == Value::Type::Integer) {
        return value->asInt64();
    }
    if (value->type() == Value::Type::Real) {
        double d = value->asDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e9) {
            return static_cast<int64_t>(d);
        }
    }
    return std::nullopt;
}

struct FrameEntry {
    std::string name;
    Rect rect;
};

}  // namespace

SpriteFrameCache& SpriteFrameCache::shared() {
    return Runtime::current().spriteFrames();
}

void SpriteFrameCache::setAtlasKey(const AtlasKey& key) {
    key_ = key;
    keySet_ = true;
}

bool SpriteFrameCache::addFramesFromAtlas(const std::string& frameList,
                                          const std::string& texture) {
    if (!keySet_) {
        logWarning("atlas %s: no atlas key was set; not loaded", frameList.c_str());
        return false;
    }
    std::string listPath = FileUtils::fullPathForFilename(frameList);
    if (listPath.empty()) {
        logWarning("atlas %s: frame list not found", frameList.c_str());
        return false;
    }
    Plist::LoadResult list = Plist::load(listPath);
    if (list.status == Plist::Status::Unreadable) {
        return false;  // Plist::load logged why
    }
    if (list.status != Plist::Status::Ok || list.root.type() != Value::Type::Map) {
        logWarning("atlas %s: frame list is not a dictionary", frameList.c_str());
        return false;
    }
    const Value* frames = list.root.find("frames");
    if (!frames || frames->type() != Value::Type::Map) {
        logWarning("atlas %s: frame list has no \"frames\" dictionary", frameList.c_str());
        return false;
    }
    std::string textureName = texture;
    if (textureName.empty()) {
        const Value* named = list.root.find("texture");
        textureName = named && named->type() == Value::Type::String ? named->asString() : "";
    }
    if (textureName.empty()) {
        logWarning("atlas %s: no texture named", frameList.c_str());
        return false;
    }

    std::shared_ptr<Texture> pages = TextureCache::shared().find(textureName);
    if (!pages) {
        std::string texturePath = FileUtils::fullPathForFilename(textureName);
        if (texturePath.empty()) {
            logWarning("atlas %s: texture %s not found", frameList.c_str(), textureName.c_str());
            return false;
        }
        auto bytes = FileUtils::readFile(texturePath, kMaxAtlasFileBytes);
        if (!bytes) {
            logWarning("atlas %s: texture %s cannot be read", frameList.c_str(),
                       textureName.c_str());
            return false;
        }
        auto image = decodeAtlasTexture(*bytes, key_, textureName);
        if (!image) {
            return false;  // decodeAtlasTexture logged why
        }
        pages = TextureCache::shared().add(textureName, std::move(*image));
    }

    std::vector<FrameEntry> accepted;
    int skipped = 0;
    for (const auto& [name, entry] : frames->asMap()) {
        auto x = wholeNumber(entry.find("x"));
        auto y = wholeNumber(entry.find("y"));
        auto w = wholeNumber(entry.find("w"));
        auto h = wholeNumber(entry.find("h"));
        bool inside = x && y && w && h && *x >= 0 && *y >= 0 && *w >= 1 && *h >= 1 &&
                      *x + *w <= pages->pixelsWide() && *y + *h <= pages->pixelsHigh();
        if (!inside) {
            ++skipped;
            continue;
        }
        accepted.push_back({name, Rect(static_cast<float>(*x), static_cast<float>(*y),
                                       static_cast<float>(*w), static_cast<float>(*h))});
    }
    if (skipped > 0) {
        logWarning("atlas %s: %d frames without a rectangle inside the texture skipped",
                   frameList.c_str(), skipped);
    }
    for (auto& frame : accepted) {
        auto made = std::make_shared<SpriteFrame>();
        made->texture = pages;
        made->rect = frame.rect;
        frames_[frame.name] = std::move(made);
    }
    return true;
}

void SpriteFrameCache::addFrame(const std::string& name, std::shared_ptr<SpriteFrame> frame) {
    frames_[name] = std::move(frame);
}

std::shared_ptr<SpriteFrame> SpriteFrameCache::find(const std::string& name) const {
    auto it = frames_.find(name);
    return it == frames_.end() ? nullptr : it->second;
}

void SpriteFrameCache::clear() {
    frames_.clear();
}

}  // namespace engine
