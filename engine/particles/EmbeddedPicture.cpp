/*
 * Turns base64 text into an image and picture files back into such text. Decoding runs in stages:
 * the text size is checked, base64 becomes bytes, a gzip or zlib header sends them through
 * inflation, and the result goes to decodeImage. A stage that fails here logs one warning and ends
 * the decoding. Encoding runs the other way, with deflate first and base64 after it.
 */
#include "engine/particles/EmbeddedPicture.h"

#include <zlib.h>

#include <cstdint>

#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+' || c == '-')
        return 62;  // '-' and '_': the URL-safe alphabet
    if (c == '/' || c == '_')
        return 63;
    return -1;
}

std::optional<std::string> fromBase64(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    int held = 0;
    bool padded = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            continue;
        }
        if (c == '=') {
            padded = true;
            continue;
        }
        const int v = sextet(c);
        if (v < 0 || padded) {
            return std::nullopt;  // a stray character, or data after the padding
        }
        // Bits gather at the low end and leave eight at a time. For "TWFu", T (19) and W (22) make
        // 1238 with 12 bits held; shifting right by 4 gives 77, 'M', and 4 bits stay for the next
        // character.
        bits = (bits << 6) | static_cast<uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<char>((bits >> held) & 0xff));
        }
    }
    // After whole bytes are taken out, 0, 2 or 4 bits are left for a valid length, and 6 only when
    // the last group has a single character. Missing '=' signs are accepted.
    if (held >= 6) {
        return std::nullopt;  // one lone character cannot end a quantum
    }
    return out;
}

// Inflates a gzip or zlib stream, refusing more than the limit.
std::optional<std::string> inflateStream(std::string_view in, std::string& why) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 32) != Z_OK) {  // +32: gzip or zlib, by its header
        why = "cannot start inflating";
        return std::nullopt;
    }
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    // The cast keeps the full size, because the caller's 4 MiB limit on the text leaves at most 3
    // MiB of bytes.
    z.avail_in = static_cast<uInt>(in.size());
    int status = Z_OK;
    char chunk[16384];
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
        // Checked after each chunk, so the output passes the limit by at most one chunk (16 KiB)
        // before the work stops.
        if (out.size() > kMaxEmbeddedPictureBytes) {
            inflateEnd(&z);
            why = "inflates beyond the size limit";
            return std::nullopt;
        }
        if (status == Z_BUF_ERROR && z.avail_in == 0) {
            break;  // the stream is cut short
        }
    }
    inflateEnd(&z);
    // Only Z_STREAM_END means that the whole stream was read and its checksum matched.
    if (status != Z_STREAM_END) {
        why = "does not inflate";
        return std::nullopt;
    }
    return out;
}

// The header test cannot mistake a plain picture for a stream: PNG starts with 0x89 and JPEG with
// 0xff, and neither has 8 in its low four bits. A common zlib header, 0x78 0x9c, passes since
// 0x789c is 30876, or 31 * 996.
bool compressedHeader(std::string_view b) {
    if (b.size() >= 2 && static_cast<uint8_t>(b[0]) == 0x1f && static_cast<uint8_t>(b[1]) == 0x8b) {
        return true;  // gzip
    }
    // zlib: deflate method, and the check bits of the first two bytes.
    return b.size() >= 2 && (static_cast<uint8_t>(b[0]) & 0x0f) == 8 &&
           ((static_cast<uint8_t>(b[0]) << 8) | static_cast<uint8_t>(b[1])) % 31 == 0;
}

}  // namespace

std::optional<Image> decodeEmbeddedPicture(std::string_view text, const std::string& what) {
    if (text.size() > kMaxEmbeddedTextBytes) {
        logWarning("%s: the embedded picture is larger than %zu bytes", what.c_str(),
                   kMaxEmbeddedTextBytes);
        return std::nullopt;
    }
    auto bytes = fromBase64(text);
    if (!bytes || bytes->empty()) {
        logWarning("%s: the embedded picture is not base64 text", what.c_str());
        return std::nullopt;
    }
    std::string file;
    if (compressedHeader(*bytes)) {
        std::string why;
        auto inflated = inflateStream(*bytes, why);
        if (!inflated) {
            logWarning("%s: the embedded picture %s", what.c_str(), why.c_str());
            return std::nullopt;
        }
        file = std::move(*inflated);
    } else {
        file = std::move(*bytes);
    }
    return decodeImage(file, what + " (embedded picture)");
}

std::string encodeEmbeddedPicture(std::string_view pictureFile, EmbeddedCompression compression) {
    z_stream z{};
    const int windowBits = compression == EmbeddedCompression::Gzip ? 15 + 16 : 15;
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // The buffer holds at least deflateBound bytes, which lets the single Z_FINISH call below
    // write the whole stream.
    std::string packed(deflateBound(&z, static_cast<uLong>(pictureFile.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pictureFile.data()));
    z.avail_in = static_cast<uInt>(pictureFile.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);

    std::string out;
    out.reserve((packed.size() + 2) / 3 * 4);
    for (size_t i = 0; i < packed.size(); i += 3) {
        // Three bytes fill 24 bits that are cut into four sextets. A last group of one byte, say
        // 77, gives 19 and 16, so it is written as "TQ==".
        uint32_t n = static_cast<uint8_t>(packed[i]) << 16;
        const size_t left = packed.size() - i;
        if (left > 1)
            n |= static_cast<uint8_t>(packed[i + 1]) << 8;
        if (left > 2)
            n |= static_cast<uint8_t>(packed[i + 2]);
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(left > 1 ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back(left > 2 ? kAlphabet[n & 63] : '=');
    }
    return out;
}

}  // namespace engine
