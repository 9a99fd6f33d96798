#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Pixels in memory: RGBA, 8 bits a channel, straight (not premultiplied) alpha, rows from
// the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes
};

// Largest picture we decode; anything larger (or claiming to be) is refused unread.
inline constexpr int kMaxImageSide = 4096;

// Decodes PNG or JPEG bytes (nothing else); nothing and one log line naming `what` when the
// bytes are neither, are damaged, or exceed kMaxImageSide on a side.
std::optional<Image> decodeImage(std::string_view bytes, const std::string& what);
// Reads and decodes an asset or absolute path (through FileUtils::fullPathForFilename).
std::optional<Image> loadImageFile(const std::string& name);
// Writes a PNG quickly (low compression); false and one log line on failure.
bool writePng(const std::string& path, const Image& image);

}  // namespace engine
