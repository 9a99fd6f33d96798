#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>

struct _TTF_Font;

namespace engine {

// Open TTF/TTC faces by (file, face, pixel size), opened once and kept for the runtime. Used
// on the drawing thread only.
class FontCache {
  public:
    // The current runtime's cache.
    static FontCache& shared();
    FontCache() = default;
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // The face, or nullptr and one log line when the file cannot be opened. The pointer stays
    // valid until clear().
    _TTF_Font* find(const std::string& path, int faceIndex, int pixelSize);
    // Every label asks for its font, so a missing font file is reported once: true the first
    // time it is missing, and again only after markFound() (the caller logs on true).
    bool firstTimeMissing(const std::string& file) { return missing_.insert(file).second; }
    void markFound(const std::string& file) { missing_.erase(file); }
    // Closes every face and forgets the missing files.
    void clear();

  private:
    struct CloseFont {
        void operator()(_TTF_Font* font) const;
    };
    std::map<std::tuple<std::string, int, int>, std::unique_ptr<_TTF_Font, CloseFont>> fonts_;
    std::set<std::string> missing_;
    bool initialised_ = false;
};

}  // namespace engine
