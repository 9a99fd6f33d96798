#include "engine/image/TextureCache.h"

#include <algorithm>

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
    ++filesRead_;
    auto texture = add(name, std::move(*image));
    texture->remakeable = true;
    return texture;
}

std::shared_ptr<Texture> TextureCache::add(const std::string& name, Image image) {
    auto texture = std::make_shared<Texture>(name, std::move(image));
    Entry& entry = textures_[name] = {texture, ++useClock_};
    // Made or read again after it was let go: it came back.
    if (auto dropped = droppedBefore_.find(name); dropped != droppedBefore_.end()) {
        entry.returns = dropped->second + 1;
    }
    return texture;
}

std::shared_ptr<Texture> TextureCache::find(const std::string& name) const {
    auto it = textures_.find(name);
    if (it == textures_.end()) {
        return nullptr;
    }
    // The map's entries are the cache's bookkeeping, not its contents.
    auto& entry = const_cast<Entry&>(it->second);
    entry.lastUse = ++useClock_;
    if (entry.texture.use_count() == 1) {
        ++takenBack_;
    }
    // Only a picture kept over a scene change came back: one a screen lets go and asks for
    // again while it is up (an opening's cuts) is that screen's own.
    if (entry.keptOver) {
        entry.keptOver = false;
        ++entry.returns;
    }
    return entry.texture;
}

size_t TextureCache::bytesOf(const Texture& texture) {
    return static_cast<size_t>(texture.pixelsWide()) * texture.pixelsHigh() *
           (texture.opaque() ? 3 : 4);
}

size_t TextureCache::keepingCost(const Texture& texture) {
    if (!texture.onSharedPage) {
        return bytesOf(texture);
    }
    const Image* copy = texture.pixels();
    return copy != nullptr ? copy->rgba.size() : 0;
}

size_t TextureCache::unusedBytes() const {
    size_t bytes = 0;
    for (const auto& [name, entry] : textures_) {
        if (entry.texture.use_count() == 1) {
            bytes += keepingCost(*entry.texture);
        }
    }
    return bytes;
}

void TextureCache::remove(const std::string& name) {
    textures_.erase(name);
}

std::vector<TextureCache::Entries::const_iterator> TextureCache::unusedInOrder() const {
    std::vector<Entries::const_iterator> unused;
    for (auto it = textures_.begin(); it != textures_.end(); ++it) {
        if (it->second.texture.use_count() == 1) {
            unused.push_back(it);
        }
    }
    std::sort(unused.begin(), unused.end(), [](const auto& a, const auto& b) {
        if (a->second.shownOnce != b->second.shownOnce) {
            return a->second.shownOnce;
        }
        if (a->second.keptOver != b->second.keptOver) {
            return a->second.keptOver;  // what the screen just left showed goes last
        }
        if (a->second.returns != b->second.returns) {
            return a->second.returns < b->second.returns;
        }
        return a->second.lastUse < b->second.lastUse;
    });
    return unused;
}

std::vector<std::string> TextureCache::unusedInLettingGoOrder() const {
    std::vector<std::string> names;
    for (const auto& it : unusedInOrder()) {
        names.push_back(it->first);
    }
    return names;
}

uint32_t TextureCache::returns(const std::string& name) const {
    auto it = textures_.find(name);
    return it == textures_.end() ? 0 : it->second.returns;
}

void TextureCache::letGoWhenUnused(const std::string& folder) {
    for (auto it = textures_.lower_bound(folder);
         it != textures_.end() && it->first.compare(0, folder.size(), folder) == 0; ++it) {
        it->second.shownOnce = true;
    }
}

size_t TextureCache::removeUnused() {
    const std::vector<Entries::const_iterator> unused = unusedInOrder();
    size_t bytes = 0;
    for (const auto& it : unused) {
        bytes += keepingCost(*it->second.texture);
    }
    size_t removed = 0;
    for (const auto& it : unused) {
        if (bytes <= unusedBudget_ && !it->second.shownOnce) {
            break;
        }
        const size_t cost = keepingCost(*it->second.texture);
        if (cost == 0 && !it->second.shownOnce) {
            continue;  // letting it go would save nothing
        }
        bytes -= cost;
        logDebug("textures: %s let go (came back %u times), %zu bytes kept", it->first.c_str(),
                 it->second.returns, bytes);
        rememberDropped(it->first, it->second.returns);
        textures_.erase(it);
        ++removed;
    }
    // What the screen just left showed was in use until now: it is the most recently used,
    // in the order it was asked for.
    std::vector<Entry*> left;
    for (auto& [name, entry] : textures_) {
        if (entry.texture.use_count() == 1 && !entry.keptOver) {
            left.push_back(&entry);
        }
    }
    std::sort(left.begin(), left.end(),
              [](const Entry* a, const Entry* b) { return a->lastUse < b->lastUse; });
    for (Entry* entry : left) {
        entry->lastUse = ++useClock_;
        entry->keptOver = true;
    }
    return removed;
}

void TextureCache::rememberDropped(const std::string& name, uint32_t returns) {
    // Texts come and go by the thousand (a counter's every value): past a bound the pictures
    // that never came back are forgotten first, then all.
    if (droppedBefore_.size() >= kDroppedRemembered) {
        std::erase_if(droppedBefore_, [](const auto& dropped) { return dropped.second == 0; });
        if (droppedBefore_.size() >= kDroppedRemembered) {
            droppedBefore_.clear();
        }
    }
    droppedBefore_[name] = returns;
}

bool TextureCache::removeIfUnused(const std::string& name, const Texture* texture) {
    auto it = textures_.find(name);
    if (it == textures_.end() || it->second.texture.get() != texture ||
        it->second.texture.use_count() != 1) {
        return false;
    }
    rememberDropped(it->first, it->second.returns);
    textures_.erase(it);
    return true;
}

void TextureCache::clear() {
    textures_.clear();
    reportedMissing_.clear();
    droppedBefore_.clear();
}

}  // namespace engine
