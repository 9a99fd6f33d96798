/*
 * Builds strings from printf-style arguments, sized to the result, and makes outside text fit for
 * a single log line.
 */
#include "engine/base/StringFormat.h"

#include <cstdio>

namespace engine {

std::string formatV(const char* format, va_list args) {
    char small[256];
    va_list copy;
    // vsnprintf uses up the list it is given, so the first try reads a copy and leaves args for
    // the second.
    va_copy(copy, args);
    int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0) {
        return {};
    }
    // needed leaves out the terminator: 255 characters still fit in small, 256 take the second
    // pass.
    if (static_cast<size_t>(needed) < sizeof small) {
        return std::string(small, static_cast<size_t>(needed));
    }
    std::string text(static_cast<size_t>(needed), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatV(format, args);
    va_end(args);
    return text;
}

std::string toString(int64_t value) {
    return std::to_string(value);
}

std::string forLog(std::string_view text, size_t maxBytes) {
    size_t keep = text.size();
    if (keep > maxBytes) {
        // With maxBytes 300 and a two-byte character starting at 299, text[300] is its second
        // byte, so keep becomes 299.
        keep = maxBytes;
        // Back to the first byte of a character, so the cut leaves no half of one.
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) {
            --keep;
        }
    }
    std::string line(text.substr(0, keep));
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = ' ';
        }
    }
    if (keep < text.size()) {
        line += "… (" + std::to_string(text.size()) + " bytes)";
    }
    return line;
}

}  // namespace engine
