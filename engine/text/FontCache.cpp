/*
 * Opens font faces on demand and owns them by path, face and pixel size. The font library starts
 * at the first lookup that misses, and stops in the destructor.
 */
#include "engine/text/FontCache.h"

#include <SDL2/SDL_ttf.h>

#include "engine/base/Log.h"
#include "engine/runtime/Runtime.h"

namespace engine {

FontCache& FontCache::shared() {
    return Runtime::current().fonts();
}

FontCache::~FontCache() {
    // Faces must close before TTF_Quit; left to member destruction, they would close after it.
    fonts_.clear();
    if (initialised_) {
        TTF_Quit();
    }
}

void FontCache::CloseFont::operator()(_TTF_Font* font) const {
    TTF_CloseFont(font);
}

_TTF_Font* FontCache::find(const std::string& path, int faceIndex, int pixelSize) {
    auto key = std::make_tuple(path, faceIndex, pixelSize);
    if (auto it = fonts_.find(key); it != fonts_.end()) {
        return it->second.get();
    }
    if (!initialised_) {
        if (TTF_Init() != 0) {
            logError("text: cannot start the font library: %s", TTF_GetError());
            return nullptr;
        }
        initialised_ = true;
    }
    TTF_Font* font = TTF_OpenFontIndex(path.c_str(), pixelSize, faceIndex);
    if (font == nullptr) {
        logError("text: cannot open font '%s': %s", path.c_str(), TTF_GetError());
        return nullptr;
    }
    // Only successes are stored, so a font that failed to open is tried, and logged, again on the
    // next call.
    fonts_.emplace(key, std::unique_ptr<_TTF_Font, CloseFont>(font));
    return font;
}

void FontCache::clear() {
    fonts_.clear();
    missing_.clear();
}

}  // namespace engine
