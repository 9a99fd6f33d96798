#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/image/Texture.h"

namespace engine {

// Textures by asset name, loaded once. Drawing thread only.
class TextureCache {
  public:
    static TextureCache& shared();

    // The texture of an asset file; nullptr and one log line when it is missing or cannot be
    // decoded (a missing file yields no sprite).
    std::shared_ptr<Texture> load(const std::string& name);
    // Registers a texture made in memory (rendered text, atlas pages, tests).
    std::shared_ptr<Texture> add(const std::string& name, Image image);
    // Already loaded, or nullptr.
    std::shared_ptr<Texture> find(const std::string& name) const;
    void remove(const std::string& name);
    void clear();

  private:
    std::map<std::string, std::shared_ptr<Texture>> textures_;
};

}  // namespace engine
