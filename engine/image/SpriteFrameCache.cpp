/*
 * Turns a frame list and its texture into named SpriteFrames that share one Texture, and keeps
 * them in a map for lookup by name. A load parses the list, settles the texture's name, takes the
 * texture from the TextureCache or reads and decodes it, then registers the frames that fit inside
 * it. When the texture cannot be found, read or decoded, the sizes from the list go into a second
 * map instead. An enciphered texture needs setAtlasKey before its load; a PNG, a JPEG or a texture
 * already cached does not.
 */
#include "engine/image/SpriteFrameCache.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Plist.h"
#include "engine/base/StringFormat.h"
#include "engine/image/FrameList.h"
#include "engine/image/TextureCache.h"
#include "engine/runtime/Runtime.h"

namespace engine {
namespace {

// Header plus the zlib stream of the largest texture we accept, with room for a stream that
// did not compress at all.
constexpr size_t kMaxAtlasFileBytes =
    kAtlasHeaderBytes + 4 + size_t{kMaxImageSide} * kMaxImageSide * 4 + 1024 * 1024;

// "dir/" of "dir/list.plist", "" for a list at the top.
std::string folderOf(const std::string& asset) {
    size_t slash = asset.rfind('/');
    return slash == std::string::npos ? std::string() : asset.substr(0, slash + 1);
}

// Packers may write premultiplied colours; the renderer blends straight alpha.
void unpremultiply(Image& image) {
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        const unsigned a = image.rgba[i + 3];
        // Alpha 0 would divide by zero below, and at 255 both forms are the same.
        if (a == 0 || a == 255) {
            continue;
        }
        for (size_t c = 0; c < 3; ++c) {
            // a / 2 rounds to nearest: colour 64 at alpha 128 gives 16384 / 128 = 128. A colour
            // above its alpha, such as 200 at 100, would come to 510 and is held to 255.
            image.rgba[i + c] =
                static_cast<uint8_t>(std::min(255u, (image.rgba[i + c] * 255u + a / 2) / a));
        }
    }
}

}  // namespace

SpriteFrameCache& SpriteFrameCache::shared() {
    return Runtime::current().spriteFrames();
}

void SpriteFrameCache::setAtlasKey(const AtlasKey& key) {
    key_ = key;
    keySet_ = true;
}

// The result is false in every case, so that a failing load can record the sizes and return in one
// statement.
bool SpriteFrameCache::unloaded(const FrameList& list) {
    for (const auto& frame : list.frames) {
        unloadedSizes_[frame.name] = frame.originalSize;
        for (const auto& alias : frame.aliases) {
            // emplace leaves a size already recorded under that name, while a frame's own name
            // above overwrites it: an alias never displaces a frame's own size.
            unloadedSizes_.emplace(alias, frame.originalSize);
        }
    }
    return false;
}

Size SpriteFrameCache::unloadedFrameSize(const std::string& name) const {
    auto found = unloadedSizes_.find(name);
    return found == unloadedSizes_.end() ? Size{} : found->second;
}

// frames_ is first written after the last failing return, so a failed load leaves the frames
// registered earlier as they were.
bool SpriteFrameCache::addFramesFromAtlas(const std::string& frameList,
                                          const std::string& texture) {
    std::string listPath = FileUtils::fullPathForFilename(frameList);
    if (listPath.empty()) {
        logWarning("atlas %s: frame list not found", frameList.c_str());
        return false;
    }
    Plist::LoadResult loaded = Plist::load(listPath);
    if (loaded.status == Plist::Status::Unreadable) {
        return false;  // Plist::load logged why
    }
    std::string error;
    std::optional<FrameList> list;
    if (loaded.status == Plist::Status::Ok) {
        list = parseFrameList(loaded.root, error);
    } else {
        error = "frame list is not a dictionary";
    }
    if (!list) {
        logWarning("atlas %s: %s", frameList.c_str(), error.c_str());
        return false;
    }
    std::string textureName = texture;
    if (textureName.empty() && !list->texture.empty()) {
        // Packers name the texture relative to the list.
        textureName = folderOf(frameList) + list->texture;
        // For "ui/list.plist" naming "a.png", "ui/a.png" is tried first and "a.png" is the
        // fallback. A texture that is only in the cache, with no file, counts as present too.
        if (FileUtils::fullPathForFilename(textureName).empty() &&
            !TextureCache::shared().find(textureName)) {
            textureName = list->texture;
        }
    }
    if (textureName.empty()) {
        logWarning("atlas %s: no texture named", frameList.c_str());
        return false;
    }

    // A cached texture is used as it stands: no file is read, no key is needed and the list's
    // premultiplied flag is not applied to it again.
    std::shared_ptr<Texture> pages = TextureCache::shared().find(textureName);
    if (!pages) {
        std::string texturePath = FileUtils::fullPathForFilename(textureName);
        if (texturePath.empty()) {
            logWarning("atlas %s: texture %s not found", frameList.c_str(), textureName.c_str());
            return unloaded(*list);
        }
        auto bytes = FileUtils::readFile(texturePath, kMaxAtlasFileBytes);
        if (!bytes) {
            logWarning("atlas %s: texture %s cannot be read", frameList.c_str(),
                       textureName.c_str());
            return unloaded(*list);
        }
        std::optional<Image> image;
        // Bytes with a PNG or JPEG header go to the picture decoder; anything else is taken for
        // the enciphered container, which is why the key matters only from here on.
        if (peekImageHeader(*bytes)) {
            image = decodeImage(*bytes, textureName);
        } else if (!keySet_) {
            logWarning("atlas %s: no atlas key was set; not loaded", frameList.c_str());
            return unloaded(*list);
        } else {
            image = decodeAtlasTexture(*bytes, key_, textureName);
        }
        if (!image) {
            return unloaded(*list);  // the decoder logged why
        }
        // Has to happen before add(), which takes the pixels over.
        if (list->premultipliedAlpha) {
            unpremultiply(*image);
        }
        pages = TextureCache::shared().add(textureName, std::move(*image));
        // Read from an asset like any picture: the renderer may let the CPU copy go once it
        // has the pixels, and the next load after that renderer reads the file again.
        pages->remakeable = true;
    }

    const auto textureWide = static_cast<float>(pages->pixelsWide());
    const auto textureHigh = static_cast<float>(pages->pixelsHigh());
    std::vector<const FrameListEntry*> accepted;
    int skipped = list->skipped;
    for (const auto& frame : list->frames) {
        // An edge exactly on the texture's border is still inside: x 960 with width 64 fits a
        // texture 1024 wide.
        if (frame.rect.maxX() > textureWide || frame.rect.maxY() > textureHigh) {
            ++skipped;
            continue;
        }
        accepted.push_back(&frame);
    }
    std::string notes;
    auto note = [&notes](const std::string& what) { notes += (notes.empty() ? "" : "; ") + what; };
    if (skipped > 0) {
        note(std::to_string(skipped) + " frames without a rectangle inside the texture skipped");
    }
    if (list->mended > 0) {
        note(std::to_string(list->mended) + " frames whose trim did not fit their picture mended");
    }
    const Size stated = list->textureSize;
    if (stated.width > 0 && (stated.width != textureWide || stated.height != textureHigh)) {
        note(format("the list states a %gx%g texture, %s is %dx%d", stated.width, stated.height,
                    textureName.c_str(), pages->pixelsWide(), pages->pixelsHigh()));
    }
    if (!notes.empty()) {
        logWarning("atlas %s: %s", frameList.c_str(), notes.c_str());
    }
    // Views into the list's entries, valid because the list outlives this set. Only accepted
    // frames are entered, so an alias may still use the name of a skipped one.
    std::set<std::string_view> names;
    for (const FrameListEntry* frame : accepted) {
        names.insert(frame->name);
    }
    for (const FrameListEntry* frame : accepted) {
        auto made = std::make_shared<SpriteFrame>();
        made->texture = pages;
        made->rect = frame->rect;
        made->rotated = frame->rotated;
        made->originalSize = frame->originalSize;
        made->trimOrigin = frame->trimOrigin;
        for (const auto& alias : frame->aliases) {
            // A name the list gives a picture of its own keeps that picture.
            if (!names.contains(alias)) {
                // Aliases point to the same SpriteFrame object as the name, so a change made
                // through one shows under all of them.
                frames_[alias] = made;
            }
        }
        // Comes after the aliases because the move leaves made empty. A frame of the same name
        // from an earlier list is replaced.
        frames_[frame->name] = std::move(made);
    }
    return true;
}

void SpriteFrameCache::addFrame(const std::string& name, std::shared_ptr<SpriteFrame> frame) {
    // Whoever still holds the replaced frame keeps it alive; only later lookups see the new one.
    frames_[name] = std::move(frame);
}

std::shared_ptr<SpriteFrame> SpriteFrameCache::find(const std::string& name) const {
    auto it = frames_.find(name);
    return it == frames_.end() ? nullptr : it->second;
}

void SpriteFrameCache::clear() {
    // Frames held elsewhere live on, and so do their textures; the others drop their hold, after
    // which the TextureCache may count a texture as unused.
    frames_.clear();
    unloadedSizes_.clear();
}

}  // namespace engine
