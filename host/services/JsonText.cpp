/*
 * Builds a JSON string literal in one pass: the helper measures the UTF-8 sequence at the front of
 * the text, and its length decides whether the bytes are copied, escaped or replaced. Each turn
 * removes at least one byte, so the loop ends.
 */
#include "host/services/JsonText.h"

#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence at the start of text, or 0.
size_t utf8SequenceLength(std::string_view text) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads the first byte unchecked, so text must not be empty; the loop condition in jsonQuoted
    // ensures that.
    unsigned char lead = byte(0);
    size_t length;
    // The smallest code point that needs this many bytes. A lower result is an overlong form and
    // is refused: c0 80 decodes to 0, which is below 0x80.
    unsigned minimum;
    unsigned code;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xe0) == 0xc0) {
        length = 2, minimum = 0x80, code = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3, minimum = 0x800, code = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: c3 a9 gives 3, then (3 << 6) | 0x29 = 0xe9.
        code = (code << 6) | (byte(i) & 0x3f);
    }
    bool surrogate = code >= 0xd800 && code <= 0xdfff;
    return code < minimum || code > 0x10ffff || surrogate ? 0 : length;
}

}  // namespace

std::string jsonQuoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    while (!text.empty()) {
        char c = text.front();
        size_t length = utf8SequenceLength(text);
        if (length == 0) {
            out += "\xef\xbf\xbd";
            // Dropping a single byte lets the next turn resume right after it: in c3 41 the 41
            // survives as 'A'.
            text.remove_prefix(1);
            continue;
        }
        if (length > 1) {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
        text.remove_prefix(1);
    }
    out += '"';
    return out;
}
