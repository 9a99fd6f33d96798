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
    // Every alpha is 255, as the decoder found it (a JPEG, a PNG without alpha or with none
    // below 255). False when unknown.
    bool opaque = false;
};

// Largest picture we decode; anything larger (or claiming to be) is refused unread.
inline constexpr int kMaxImageSide = 4096;
// Largest encoded picture (file or download) we hand to a decoder.
inline constexpr size_t kMaxEncodedImageBytes = 32 * 1024 * 1024;

// Decodes PNG or JPEG bytes (nothing else); nothing and one log line naming `what` when the
// bytes are neither, are damaged, or exceed kMaxImageSide on a side. The size is read from
// the file's header before any pixel is decoded, so a hostile picture costs no memory.
std::optional<Image> decodeImage(std::string_view bytes, const std::string& what);
// Whether every alpha of the image is 255.
bool isOpaque(const Image& image);
// Reads and decodes an asset or absolute path (through FileUtils::fullPathForFilename).
std::optional<Image> loadImageFile(const std::string& name);
// Writes a PNG quickly (low compression); false and one log line on failure. The file is
// replaced atomically, so a reader never sees half a picture.
bool writePng(const std::string& path, const Image& image);

// The PNG bytes of an image (zlib level 1, SUB filter: about 44 ms for a full 768 x 1024
// frame); nothing and one log line for an empty or inconsistent image.
std::optional<std::string> encodePng(const Image& image);
// Width and height from a PNG or JPEG header, without decoding; nothing when the bytes are
// neither or the header is cut short.
struct ImageHeader {
    enum class Kind { Png, Jpeg };
    Kind kind = Kind::Png;
    int width = 0;
    int height = 0;
};
std::optional<ImageHeader> peekImageHeader(std::string_view bytes);

}  // namespace engine
