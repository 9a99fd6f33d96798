/*
 * Decodes PNG and JPEG bytes into tightly packed RGBA pixels and encodes such pixels as PNG.
 * Decoding works through gates, cheapest first: the encoded length, then the type and size read
 * straight from the header, then the decoder chosen by that type, and finally the size the decoder
 * reports. Writing goes through libpng into a string, with errors arriving by a long jump that
 * ends in one cleanup path. Failures are logged where they are found and returned as an empty
 * result, so the file-level functions just pass them on.
 */
#include "engine/image/Image.h"

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "engine/base/AtomicFile.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

namespace engine {
namespace {

// The casts come before the shifts because a byte is promoted to signed int, where a top byte of
// 0x80 or more shifted by 24 would not fit.
uint32_t readBigEndian32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint16_t readBigEndian16(const unsigned char* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Reads no further than byte 23: 8 of signature, 4 each of chunk length, type, width and height.
// Chunk checksums are left to the decoder.
std::optional<ImageHeader> peekPng(const unsigned char* p, size_t size) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Signature, then the IHDR chunk: length, type, width, height.
    if (size < 24 || std::memcmp(p, kSignature, 8) != 0 || std::memcmp(p + 12, "IHDR", 4) != 0) {
        return std::nullopt;
    }
    uint32_t width = readBigEndian32(p + 16);
    uint32_t height = readBigEndian32(p + 20);
    ImageHeader header;
    header.kind = ImageHeader::Kind::Png;
    // Beyond int the value is hostile anyway; clamp so the caller's limit check refuses it.
    header.width = static_cast<int>(std::min<uint32_t>(width, INT32_MAX));
    header.height = static_cast<int>(std::min<uint32_t>(height, INT32_MAX));
    return header;
}

bool isStartOfFrame(unsigned char marker) {
    // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) share the range.
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// Hops from segment to segment by their stated lengths until a frame header turns up. A segment at
// offset 2 with length 16 leads to the next at 20.
std::optional<ImageHeader> peekJpeg(const unsigned char* p, size_t size) {
    if (size < 4 || p[0] != 0xff || p[1] != 0xd8) {
        return std::nullopt;
    }
    size_t at = 2;
    // Four bytes are the marker and the length field, so both can be read without further tests.
    while (at + 4 <= size) {
        if (p[at] != 0xff) {
            return std::nullopt;
        }
        unsigned char marker = p[at + 1];
        // Moves by one byte, as the second 0xff may itself be the start of the marker.
        if (marker == 0xff) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {  // no length field
            at += 2;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda) {  // end of image or scan before any frame
            return std::nullopt;
        }
        size_t length = readBigEndian16(p + at + 2);
        // The length includes its own two bytes, so less than 2 cannot be right.
        if (length < 2) {
            return std::nullopt;
        }
        // The width's last byte is at + 8, hence the need for at + 9 bytes. The minimum length of
        // 7 is 2 for itself, 1 for precision, 2 for height and 2 for width.
        if (isStartOfFrame(marker)) {
            // Length, precision, height, width.
            if (at + 9 > size || length < 7) {
                return std::nullopt;
            }
            ImageHeader header;
            header.kind = ImageHeader::Kind::Jpeg;
            header.height = readBigEndian16(p + at + 5);
            header.width = readBigEndian16(p + at + 7);
            return header;
        }
        // The extra 2 is the marker, which the length leaves out.
        at += 2 + length;
    }
    return std::nullopt;
}

// Runs once per process even with several threads decoding. A failure is logged that one time and
// does not stop decodeImage, which goes on to report each picture that cannot be loaded.
void initialiseDecoders() {
    static std::once_flag once;
    std::call_once(once, [] {
        int wanted = IMG_INIT_PNG | IMG_INIT_JPG;
        if ((IMG_Init(wanted) & wanted) != wanted) {
            logWarning("image decoders: %s", IMG_GetError());
        }
    });
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Closes the stream object; the memory it reads from belongs to the caller and is left alone.
struct RwDeleter {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};

// libpng reports errors by longjmp; everything the jump could skip lives in the caller, so
// this function keeps only plain locals.
struct PngWriteState {
    std::string* out = nullptr;
    // Filled before the jump, so the text outlives the libpng structures that are destroyed on the
    // way out.
    char message[256] = {0};
};

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    state->out->append(reinterpret_cast<const char*>(data), length);
}

// Has nothing to do for a string but must be given: with a null pointer libpng falls back on its
// own flush, which treats the I/O pointer as a FILE.
void pngFlush(png_structp) {}

// Must not return, as libpng does not expect to carry on after an error. Messages over 255
// characters are cut.
void pngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// The same state serves as error pointer here and as I/O pointer below, so both callbacks reach
// it. On false, whatever had been appended to the output is incomplete.
bool encodePngInto(const Image& image, PngWriteState& state) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
    if (!png) {
        std::snprintf(state.message, sizeof state.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // An error in the calls below comes back to this line with a nonzero setjmp, so one branch
    // cleans up for them all. png and info are not changed after setjmp, which keeps their values
    // defined after the jump. The null test comes first, and destroying with a null info is
    // allowed.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &state, pngWrite, pngFlush);
    // Screenshots are written often and read rarely: speed matters more than size.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // Rows are packed without padding. The loop trusts the pixel buffer to hold height rows of
    // this length, which encodePng checks beforehand.
    const size_t stride = static_cast<size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, const_cast<png_bytep>(image.rgba.data() + y * stride));
    }
    // Writes the closing chunk; without it the PNG would be incomplete.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

// Reads the bytes in place without decoding. Empty input is fine, since both readers test the size
// before touching the pointer.
std::optional<ImageHeader> peekImageHeader(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (auto png = peekPng(p, bytes.size())) {
        return png;
    }
    return peekJpeg(p, bytes.size());
}

// Alpha is the fourth byte of a pixel, so the scan starts at 3 and steps by 4. An image without
// pixels counts as opaque.
bool isOpaque(const Image& image) {
    for (size_t i = 3; i < image.rgba.size(); i += 4) {
        if (image.rgba[i] != 255) {
            return false;
        }
    }
    return true;
}

std::optional<Image> decodeImage(std::string_view bytes, const std::string& what) {
    // The length is cast to int for SDL further down, so this limit must stay within int.
    if (bytes.size() > kMaxEncodedImageBytes) {
        logWarning("image %s: %zu bytes is over the limit; not decoded", what.c_str(),
                   bytes.size());
        return std::nullopt;
    }
    auto header = peekImageHeader(bytes);
    if (!header) {
        logWarning("image %s: not a PNG or JPEG picture", what.c_str());
        return std::nullopt;
    }
    // Comes before the decoder runs, so a small file that claims a huge picture is refused before
    // memory is set aside for its pixels.
    if (header->width <= 0 || header->height <= 0 || header->width > kMaxImageSide ||
        header->height > kMaxImageSide) {
        logWarning("image %s: %d x %d is outside 1..%d a side; not decoded", what.c_str(),
                   header->width, header->height, kMaxImageSide);
        return std::nullopt;
    }
    initialiseDecoders();
    // Reads from the caller's bytes without copying them, so they must stay valid until decoding
    // is done.
    std::unique_ptr<SDL_RWops, RwDeleter> rw(
        SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())));
    if (!rw) {
        logWarning("image %s: %s", what.c_str(), SDL_GetError());
        return std::nullopt;
    }
    // Only these two decoders ever see the bytes: the auto-detecting loader would also hand
    // them to decoders for formats we never ship.
    SurfacePtr decoded;
    // The header reader and SDL_image's own test must agree on the type. That test puts the stream
    // back where it was, so loading starts at the first byte.
    if (header->kind == ImageHeader::Kind::Png && IMG_isPNG(rw.get())) {
        decoded.reset(IMG_LoadPNG_RW(rw.get()));
    } else if (header->kind == ImageHeader::Kind::Jpeg && IMG_isJPG(rw.get())) {
        decoded.reset(IMG_LoadJPG_RW(rw.get()));
    } else {
        logWarning("image %s: not a PNG or JPEG picture", what.c_str());
        return std::nullopt;
    }
    if (!decoded) {
        logWarning("image %s: cannot be decoded (%s)", what.c_str(), IMG_GetError());
        return std::nullopt;
    }
    // The buffer below is sized from the decoder's figures, not the header's, so they are held to
    // the same limits.
    if (decoded->w <= 0 || decoded->h <= 0 || decoded->w > kMaxImageSide ||
        decoded->h > kMaxImageSide) {
        logWarning("image %s: decoded size %d x %d is outside 1..%d a side", what.c_str(),
                   decoded->w, decoded->h, kMaxImageSide);
        return std::nullopt;
    }
    Image image;
    image.width = decoded->w;
    image.height = decoded->h;
    const size_t stride = static_cast<size_t>(image.width) * 4;
    image.rgba.resize(stride * static_cast<size_t>(image.height));
    // A straight copy into RGBA byte order; no blending, so colours under partial alpha keep
    // their values. Plain pixels convert straight into the image, without a converted copy in
    // between (a background would otherwise hold three pictures' worth at once); palettes and
    // colour keys go through SDL's surface conversion, which turns the key into alpha.
    const bool plain = decoded->format->palette == nullptr && !SDL_HasColorKey(decoded.get());
    // If the lock fails, the surface conversion in the other branch is tried instead.
    if (plain && SDL_LockSurface(decoded.get()) == 0) {
        // The source pitch may include padding at the end of a row, while the target has none,
        // hence the two separate strides.
        const int converted = SDL_ConvertPixels(
            image.width, image.height, decoded->format->format, decoded->pixels, decoded->pitch,
            SDL_PIXELFORMAT_RGBA32, image.rgba.data(), static_cast<int>(stride));
        SDL_UnlockSurface(decoded.get());
        if (converted != 0) {
            logWarning("image %s: cannot be converted (%s)", what.c_str(), SDL_GetError());
            return std::nullopt;
        }
    } else {
        SurfacePtr converted(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_RGBA32, 0));
        if (!converted || SDL_LockSurface(converted.get()) != 0) {
            logWarning("image %s: cannot be converted (%s)", what.c_str(), SDL_GetError());
            return std::nullopt;
        }
        const auto* source = static_cast<const uint8_t*>(converted->pixels);
        for (int y = 0; y < image.height; ++y) {
            // Copied row by row because the converted surface may pad its rows; a single copy
            // would shift the rows after the first.
            std::memcpy(image.rgba.data() + y * stride, source + y * converted->pitch, stride);
        }
        SDL_UnlockSurface(converted.get());
    }
    // Formats without alpha come out as 255 throughout, so the scan is skipped for them. Palettes
    // and colour keys can hide transparency with no alpha mask, so they are scanned; a picture
    // with an alpha channel that is 255 everywhere still counts as opaque.
    const bool hasAlpha = decoded->format->Amask != 0 || decoded->format->palette != nullptr ||
                          SDL_HasColorKey(decoded.get());
    image.opaque = !hasAlpha || isOpaque(image);
    return image;
}

std::optional<Image> loadImageFile(const std::string& name) {
    std::string path = FileUtils::fullPathForFilename(name);
    if (path.empty()) {
        logWarning("image %s: file not found", name.c_str());
        return std::nullopt;
    }
    // The read is given the same limit that decodeImage applies to the encoded length.
    auto bytes = FileUtils::readFile(path, kMaxEncodedImageBytes);
    if (!bytes) {
        logWarning("image %s: file cannot be read", name.c_str());
        return std::nullopt;
    }
    return decodeImage(*bytes, name);
}

std::optional<std::string> encodePng(const Image& image) {
    // encodePngInto reads rows by width and height alone, so a buffer that is too short must be
    // stopped here. A 2 x 3 image needs 24 bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        logWarning("PNG not written: image of %d x %d with %zu bytes is inconsistent", image.width,
                   image.height, image.rgba.size());
        return std::nullopt;
    }
    std::string out;
    // A first guess to save regrowth; the string still grows if the PNG turns out larger.
    out.reserve(image.rgba.size() / 2);
    PngWriteState state;
    state.out = &out;
    if (!encodePngInto(image, state)) {
        logWarning("PNG not written: %s", state.message);
        return std::nullopt;
    }
    return out;
}

// The PNG is finished in memory before the path is touched, so a failed encode leaves an existing
// file as it was.
bool writePng(const std::string& path, const Image& image) {
    auto bytes = encodePng(image);
    if (!bytes) {
        return false;
    }
    return writeFileAtomically(path, *bytes);
}

}  // namespace engine
