/*
 * Turns an RGBA image into a compressed, enciphered byte string with a clear header, and back.
 * Encoding compresses the pixels, fills the header, takes a checksum over header and stream, then
 * enciphers checksum and stream together. Decoding runs the other way: header fields are tested
 * first, then the section is deciphered, the checksum compared, and the stream inflated last. The
 * order matters because the checksum covers the finished header and the cipher needs the nonce
 * stored there. The functions share no state; integers go through little-endian helpers, so the
 * bytes do not depend on the host.
 */
#include "engine/image/AtlasContainer.h"

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr uint16_t kVersion = 1;
constexpr uint16_t kFormatZlibRgba = 1;
// Counts towards the section size in the header: a zlib stream of 1000 bytes is recorded as 1004
// and makes a file of 1036.
constexpr size_t kCheckBytes = 4;

// Overwrites bytes in place, low byte first (0x0102 becomes 02 01); the string must already reach
// at + 2.
void put16(std::string& out, size_t at, uint16_t v) {
    out[at] = static_cast<char>(v & 0xff);
    out[at + 1] = static_cast<char>(v >> 8);
}

void put32(std::string& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    }
}

// Low half first, which keeps the eight bytes little-endian as a whole and matches get64.
void put64(std::string& out, size_t at, uint64_t v) {
    put32(out, at, static_cast<uint32_t>(v));
    put32(out, at + 4, static_cast<uint32_t>(v >> 32));
}

// Reads through unsigned char because a plain char may be signed, and a byte such as 0x80 would
// then spread ones over the upper bits. There is no bounds check; the caller must have tested the
// length.
uint32_t get32(std::string_view in, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data() + at);
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint16_t get16(std::string_view in, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data() + at);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint64_t get64(std::string_view in, size_t at) {
    return uint64_t{get32(in, at)} | (uint64_t{get32(in, at + 4)} << 32);
}

// n must be 1 to 31, since shifting a 32-bit value by 32 is undefined. The callers use 16, 12, 8
// and 7.
uint32_t rotl(uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

// Each step feeds on the one before it, so the lines cannot be reordered. Changes four words of x
// in place.
void quarterRound(uint32_t* x, int a, int b, int c, int d) {
    x[a] += x[b];
    x[d] = rotl(x[d] ^ x[a], 16);
    x[c] += x[d];
    x[b] = rotl(x[b] ^ x[c], 12);
    x[a] += x[b];
    x[d] = rotl(x[d] ^ x[a], 8);
    x[c] += x[d];
    x[b] = rotl(x[b] ^ x[c], 7);
}

// ChaCha20 with a 128-bit key in its original form (64-bit counter, 64-bit nonce).
// Enciphering and deciphering are the same operation.
void chacha20Xor(char* data, size_t size, const AtlasKey& key, uint64_t nonce) {
    // Four fixed words, the key, the key again to fill the eight key words, the block counter, and
    // the nonce with its low half first.
    uint32_t input[16] = {0x61707865,
                          0x3120646e,
                          0x79622d36,
                          0x6b206574,
                          key.parts[0],
                          key.parts[1],
                          key.parts[2],
                          key.parts[3],
                          key.parts[0],
                          key.parts[1],
                          key.parts[2],
                          key.parts[3],
                          0,
                          0,
                          static_cast<uint32_t>(nonce),
                          static_cast<uint32_t>(nonce >> 32)};
    uint64_t counter = 0;
    unsigned char stream[64];
    // One keystream block per 64 bytes. A section of 100 bytes takes two: counter 0 covers 64
    // bytes and counter 1 the other 36.
    for (size_t at = 0; at < size; at += 64, ++counter) {
        input[12] = static_cast<uint32_t>(counter);
        input[13] = static_cast<uint32_t>(counter >> 32);
        uint32_t x[16];
        std::memcpy(x, input, sizeof x);
        // Each pass is a column round followed by a diagonal round, so ten passes make the 20
        // rounds.
        for (int round = 0; round < 10; ++round) {
            quarterRound(x, 0, 4, 8, 12);
            quarterRound(x, 1, 5, 9, 13);
            quarterRound(x, 2, 6, 10, 14);
            quarterRound(x, 3, 7, 11, 15);
            quarterRound(x, 0, 5, 10, 15);
            quarterRound(x, 1, 6, 11, 12);
            quarterRound(x, 2, 7, 8, 13);
            quarterRound(x, 3, 4, 9, 14);
        }
        for (int i = 0; i < 16; ++i) {
            // The starting words are added back because the rounds alone could be run backwards
            // from the keystream to the key. Writing the sum low byte first gives the same stream
            // on any host.
            uint32_t word = x[i] + input[i];
            for (int b = 0; b < 4; ++b) {
                stream[i * 4 + b] = static_cast<unsigned char>(word >> (8 * b));
            }
        }
        size_t n = std::min<size_t>(64, size - at);
        for (size_t i = 0; i < n; ++i) {
            data[at + i] = static_cast<char>(static_cast<unsigned char>(data[at + i]) ^ stream[i]);
        }
    }
}

// The CRC runs on from header to stream as if they were one buffer, so both sides must pass the
// same 32 header bytes and the still compressed, deciphered stream.
uint32_t checkValue(std::string_view header, std::string_view stream) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc =
        crc32(crc, reinterpret_cast<const Bytef*>(header.data()), static_cast<uInt>(header.size()));
    // crc32_z takes a size_t, so a stream over 4 GiB could not wrap (it cannot happen within
    // kMaxImageSide, but the check costs nothing).
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(stream.data()), stream.size());
    return static_cast<uint32_t>(crc);
}

// Spreads the input over all 64 bits. The steps are reversible, so two different inputs cannot
// give the same result.
uint64_t mix64(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

// The image rules are asserts and vanish when NDEBUG is defined, so the caller must keep them
// itself. The rgba size matters most, as the decoder demands exactly width * height * 4 bytes.
std::string encodeAtlasTexture(const Image& image, const AtlasKey& key,
                               std::optional<uint64_t> nonce) {
    assert(image.width > 0 && image.height > 0 && image.width <= kMaxImageSide &&
           image.height <= kMaxImageSide && "atlas images must be 1..kMaxImageSide a side");
    assert(image.rgba.size() == static_cast<size_t>(image.width) * image.height * 4 &&
           "atlas image must hold width * height * 4 bytes");

    // Worst-case size for the buffer; compress2 replaces it with the length really written, and
    // the resize below cuts the string to that.
    uLongf compressedSize = compressBound(static_cast<uLong>(image.rgba.size()));
    std::string stream(compressedSize, '\0');
    int result =
        compress2(reinterpret_cast<Bytef*>(stream.data()), &compressedSize, image.rgba.data(),
                  static_cast<uLong>(image.rgba.size()), Z_BEST_COMPRESSION);
    assert(result == Z_OK && "zlib cannot fail with a buffer of compressBound bytes");
    (void)result;
    stream.resize(compressedSize);

    // CRC in the upper half, sides in the lower: a CRC of 1 with a 2 x 3 image gives 0x100020003
    // before mixing. No clock or random source goes in, which keeps the output repeatable.
    uint64_t chosenNonce =
        nonce
            ? *nonce
            : mix64(
                  (uint64_t{static_cast<uint32_t>(crc32_z(0, image.rgba.data(), image.rgba.size()))}
                   << 32) ^
                  (static_cast<uint64_t>(image.width) << 16) ^ static_cast<uint64_t>(image.height));

    std::string out(kAtlasHeaderBytes, '\0');
    std::memcpy(out.data(), kAtlasMagic, 4);
    put16(out, 4, kVersion);
    put16(out, 6, kFormatZlibRgba);
    put32(out, 8, static_cast<uint32_t>(image.width));
    put32(out, 12, static_cast<uint32_t>(image.height));
    put32(out, 16, static_cast<uint32_t>(kCheckBytes + stream.size()));
    put32(out, 20, 0);
    put64(out, 24, chosenNonce);

    std::string section(kCheckBytes, '\0');
    // Must follow the last header write, because the checksum covers the whole header; changing a
    // field afterwards would make decoding fail.
    put32(section, 0, checkValue(out, stream));
    section += stream;
    // Covers the check value as well as the stream. The header stays readable because the decoder
    // needs the nonce before it can decipher.
    chacha20Xor(section.data(), section.size(), key, chosenNonce);
    out += section;
    return out;
}

std::optional<std::string> encodeAtlasTextureFromPicture(std::string_view pictureBytes,
                                                         const AtlasKey& key,
                                                         const std::string& what) {
    auto image = decodeImage(pictureBytes, what);
    // decodeImage has already logged the reason under the same name, so nothing is logged here.
    if (!image) {
        return std::nullopt;
    }
    return encodeAtlasTexture(*image, key);
}

std::optional<Image> decodeAtlasTexture(std::string_view bytes, const AtlasKey& key,
                                        const std::string& what) {
    // At least 36 bytes from here on, which is what lets the header reads and the check value read
    // below go without their own bounds tests.
    if (bytes.size() < kAtlasHeaderBytes + kCheckBytes ||
        std::memcmp(bytes.data(), kAtlasMagic, 4) != 0) {
        logWarning("atlas %s: not an atlas texture file", what.c_str());
        return std::nullopt;
    }
    uint16_t version = get16(bytes, 4);
    uint16_t format = get16(bytes, 6);
    if (version != kVersion || format != kFormatZlibRgba) {
        logWarning("atlas %s: unknown container version %u or format %u", what.c_str(),
                   unsigned{version}, unsigned{format});
        return std::nullopt;
    }
    uint32_t width = get32(bytes, 8);
    uint32_t height = get32(bytes, 12);
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide) {
        logWarning("atlas %s: %u x %u is outside 1..%d a side", what.c_str(), width, height,
                   kMaxImageSide);
        return std::nullopt;
    }
    uint64_t sectionSize = get32(bytes, 16);
    // The size must match exactly: a file of 1036 bytes has to state 1004. The subtraction cannot
    // wrap, as the length was tested above.
    if (sectionSize < kCheckBytes || sectionSize != bytes.size() - kAtlasHeaderBytes) {
        logWarning("atlas %s: cut short or padded (%zu bytes, header says %llu)", what.c_str(),
                   bytes.size(), static_cast<unsigned long long>(kAtlasHeaderBytes + sectionSize));
        return std::nullopt;
    }
    uint64_t nonce = get64(bytes, 24);

    // A copy, because the cipher works in place and the caller's bytes are a read-only view.
    std::string section(bytes.substr(kAtlasHeaderBytes));
    chacha20Xor(section.data(), section.size(), key, nonce);
    std::string_view stream = std::string_view(section).substr(kCheckBytes);
    // The header is taken as it stands in the file, so the reserved field and the nonce are
    // covered here without tests of their own.
    if (get32(section, 0) != checkValue(bytes.substr(0, kAtlasHeaderBytes), stream)) {
        logWarning("atlas %s: check value does not match (wrong key or damaged file)",
                   what.c_str());
        return std::nullopt;
    }

    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgba.resize(size_t{width} * height * 4);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        logWarning("atlas %s: zlib cannot start", what.c_str());
        return std::nullopt;
    }
    // The cast is for zlib's non-const pointer; inflate does not write to its input. The view
    // points into section, which must stay alive and unchanged until inflate is done.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    zs.avail_in = static_cast<uInt>(stream.size());
    zs.next_out = image.rgba.data();
    zs.avail_out = static_cast<uInt>(image.rgba.size());
    // One call has to do it all. A 2 x 2 image needs exactly 16 bytes: a longer stream does not
    // reach its end, a shorter one leaves output room, and trailing bytes leave input over.
    int result = inflate(&zs, Z_FINISH);
    bool complete = result == Z_STREAM_END && zs.avail_out == 0 && zs.avail_in == 0;
    // Called before the result is judged, so zlib's memory is released on both paths.
    inflateEnd(&zs);
    if (!complete) {
        // Only a container written by a faulty encoder gets here: the check value matched.
        logWarning("atlas %s: pixel data does not fill %u x %u", what.c_str(), width, height);
        return std::nullopt;
    }
    return image;
}

}  // namespace engine
