/*
 * Builds the address of a network's web share page from one share text. sharePage has split cut
 * the text into words and link, then encode makes the parts fit into a query. The helpers above
 * them serve these two: trimEnd cleans the ends of both parts, and unreserved picks the bytes
 * encode leaves alone.
 */
#include "host/overlay/ShareLinks.h"

namespace {

// Three bytes in UTF-8, so trimEnd takes it off as a unit rather than through its single-byte
// test.
constexpr std::string_view kIdeographicSpace = "\u3000";

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string_view trimEnd(std::string_view text) {
    // One character goes per pass, so mixed runs vanish in whatever order they come. An empty text
    // reaches the return, since back() is read only after the empty check.
    for (;;) {
        if (endsWith(text, kIdeographicSpace)) {
            text.remove_suffix(kIdeographicSpace.size());
        } else if (!text.empty() && (text.back() == ' ' || text.back() == '\n' ||
                                     text.back() == '\r' || text.back() == '\t')) {
            text.remove_suffix(1);
        } else {
            return text;
        }
    }
}

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

ShareLinks::Parts ShareLinks::split(std::string_view text) {
    size_t at = std::string_view::npos;
    for (std::string_view scheme : {"http://", "https://"}) {
        const size_t found = text.rfind(scheme);
        if (found != std::string_view::npos && (at == std::string_view::npos || found > at)) {
            at = found;
        }
    }
    Parts parts;
    if (at == std::string_view::npos) {
        parts.words = trimEnd(text);
        return parts;
    }
    parts.words = trimEnd(text.substr(0, at));
    parts.link = trimEnd(text.substr(at));
    return parts;
}

std::string ShareLinks::encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        // A plain char may be signed, and a byte such as 0xE3 would then give a negative index
        // into kHex. Unsigned, it gives 14 and 3, so "%E3".
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> ShareLinks::sharePage(std::string_view network, std::string_view text) {
    const Parts parts = split(text);
    auto withLink = [&](std::string page) {
        if (!parts.link.empty()) {
            page += "&url=" + encode(parts.link);
        }
        return page;
    };
    if (network == "Twitter") {
        return withLink("https://twitter.com/intent/tweet?text=" + encode(parts.words));
    }
    if (network == "LINE") {
        return withLink("https://social-plugins.line.me/lineit/share?text=" + encode(parts.words));
    }
    if (network == "Facebook") {
        // Facebook takes a page address and nothing else.
        const std::string& link = parts.link.empty() ? parts.words : parts.link;
        // When split found no link, the words stand in for it. They hold neither scheme then, so
        // this test turns them down.
        if (!link.starts_with("http://") && !link.starts_with("https://")) {
            return std::nullopt;
        }
        return "https://www.facebook.com/sharer/sharer.php?u=" + encode(link);
    }
    return std::nullopt;
}
