#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/image/Image.h"

namespace engine {

// The picture a particle file may carry inside itself ("textureImageData"): base64 text of a
// gzip- or zlib-compressed PNG or JPEG file.

// Largest embedded text and inflated picture file we accept.
inline constexpr size_t kMaxEmbeddedTextBytes = 4 * 1024 * 1024;
inline constexpr size_t kMaxEmbeddedPictureBytes = 8 * 1024 * 1024;

// The decoded picture; nothing and one log line naming `what` when the text is not base64,
// does not inflate, inflates beyond the limit, or is not a picture we decode. Line breaks and
// spaces in the text are ignored; a stream that is neither gzip nor zlib is taken as the
// picture file itself.
std::optional<Image> decodeEmbeddedPicture(std::string_view text, const std::string& what);

enum class EmbeddedCompression { Gzip, Zlib };
// The text for a picture file's bytes (used by the asset generator and tests).
std::string encodeEmbeddedPicture(std::string_view pictureFile, EmbeddedCompression compression);

}  // namespace engine
