#include "engine/image/TextureCache.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/runtime/Runtime.h"

namespace engine {

TextureCache& TextureCache::shared() {
    return Runtime::current().textures();
}

std::shared_ptr<Texture> TextureCache::load(const std::string& name) {
    if (auto found = find(name)) {
        return found;
    }
    // A failure is not remembered: a picture may appear later (downloaded adverts).
    std::string path = FileUtils::fullPathForFilename(name);
    if (path.empty()) {
        // Screens ask again for what they lack (every row, every new temptation): once in the
        // log is enough.
        if (reportedMissing_.insert(name).second) {
            logWarning("texture %s: file not found", name.c_str());
        }
        return nullptr;
    }
    reportedMissing_.erase(name);
    auto bytes = FileUtils::readFile(path, kMaxEncodedImageBytes);
    if (!bytes) {
        logWarning("texture %s: file cannot be read", name.c_str());
        return nullptr;
    }
    auto image = decodeImage(*bytes, name);
    if (!image) {
        return nullptr;  // decodeImage logged why
    }
    auto texture = add(name, std::move(*image));
    texture->fromFile = true;
    return texture;
}

std::shared_ptr<Texture> TextureCache::add(const std::string& name, Image image) {
    auto texture = std::make_shared<Texture>(name, std::move(image));
    textures_[name] = texture;
    return texture;
}

std::shared_ptr<Texture> TextureCache::find(const std::string& name) const {
    auto it = textures_.find(name);
    return it == textures_.end() ? nullptr : it->second;
}

void TextureCache::remove(const std::string& name) {
    textures_.erase(name);
}

size_t TextureCache::removeUnused() {
    return std::erase_if(textures_,
                         [](const auto& entry) { return entry.second.use_count() == 1; });
}

void TextureCache::clear() {
    textures_.clear();
    reportedMissing_.clear();
}

}  // namespace engine
