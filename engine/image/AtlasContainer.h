#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/image/Image.h"

namespace engine {

// The four 32-bit parts of the atlas key.
struct AtlasKey {
    uint32_t parts[4] = {0, 0, 0, 0};
};

// The atlas texture file (shipped as "base0.pvr.ccz"): the pixels compressed with zlib and
// enciphered so that the pictures cannot be lifted from the package as they stand.
//
// Layout, integers little-endian:
//   offset size
//   0      4    magic "SVAT"
//   4      2    container version, 1
//   6      2    payload format, 1 = zlib-compressed RGBA8888, straight alpha, rows from the top
//   8      4    width in pixels, 1..kMaxImageSide
//   12     4    height in pixels, 1..kMaxImageSide
//   16     4    size of the enciphered section that follows the header (the rest of the file)
//   20     4    reserved, 0
//   24     8    nonce
//   32     ...  enciphered section: a 4-byte check value, then the zlib stream
//
// The cipher is ChaCha20 (20 rounds, 64-bit block counter from 0, the 64-bit nonce above)
// keyed with the 16 bytes of the four key parts in order, each little-endian. The check value
// is the CRC-32 of the 32 header bytes followed by the zlib stream, so a wrong key, a damaged
// byte anywhere or a changed header is caught before the stream is inflated.
inline constexpr char kAtlasMagic[4] = {'S', 'V', 'A', 'T'};
inline constexpr size_t kAtlasHeaderBytes = 32;

// The container bytes of an image. The nonce is taken from the pixels unless given, so the
// same picture and key always give the same file. Asserts the image is consistent and within
// kMaxImageSide.
std::string encodeAtlasTexture(const Image& image, const AtlasKey& key,
                               std::optional<uint64_t> nonce = std::nullopt);
// The same from PNG or JPEG bytes; nothing and one log line when they do not decode.
std::optional<std::string> encodeAtlasTextureFromPicture(std::string_view pictureBytes,
                                                         const AtlasKey& key,
                                                         const std::string& what);

// The image in container bytes; nothing and one log line naming `what` when the bytes are
// not a container, are cut short or damaged, or were enciphered with another key.
std::optional<Image> decodeAtlasTexture(std::string_view bytes, const AtlasKey& key,
                                        const std::string& what = "atlas texture");

}  // namespace engine
