#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/image/Texture.h"

namespace engine {

// Textures by asset name, loaded once. Drawing thread only.
class TextureCache {
  public:
    static TextureCache& shared();

    // The texture of an asset file; nullptr when it is missing or cannot be decoded (a missing
    // file yields no sprite). A missing file is logged once, however often it is asked for,
    // until it has loaded; it is looked for again on every call.
    std::shared_ptr<Texture> load(const std::string& name);
    // Registers a texture made in memory (rendered text, atlas pages, tests).
    std::shared_ptr<Texture> add(const std::string& name, Image image);
    // Already loaded, or nullptr.
    std::shared_ptr<Texture> find(const std::string& name) const;
    void remove(const std::string& name);
    // Drops every texture nobody but the cache holds (a scene change leaves many behind);
    // returns how many went. A dropped picture is read again when it is next asked for.
    size_t removeUnused();
    // Forgets every texture and every missing file already reported.
    void clear();

  private:
    std::map<std::string, std::shared_ptr<Texture>> textures_;
    std::set<std::string> reportedMissing_;
};

}  // namespace engine
