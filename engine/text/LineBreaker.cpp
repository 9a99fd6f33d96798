#include "engine/text/LineBreaker.h"

#include <string_view>

namespace engine {
namespace {

struct Glyph {
    size_t begin = 0;  // byte offsets into the paragraph
    size_t end = 0;
    char32_t codepoint = 0;
};

bool isSpace(char32_t c) {
    return c == U' ' || c == U'\t';
}

constexpr char32_t kIdeographicSpace = U'\u3000';

// Decodes leniently: a byte that does not start a valid sequence stands for itself, so damaged
// text still lays out (the font shows its replacement glyph) instead of being lost.
std::vector<Glyph> decode(std::string_view s) {
    std::vector<Glyph> out;
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        size_t len = b < 0x80           ? 1
                     : (b >> 5) == 0x6  ? 2
                     : (b >> 4) == 0xE  ? 3
                     : (b >> 3) == 0x1E ? 4
                                        : 0;
        char32_t cp = 0;
        bool ok = len != 0 && i + len <= s.size();
        if (ok) {
            cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
            for (size_t k = 1; k < len; ++k) {
                auto cont = static_cast<unsigned char>(s[i + k]);
                if ((cont >> 6) != 0x2) {
                    ok = false;
                    break;
                }
                cp = (cp << 6) | (cont & 0x3F);
            }
        }
        if (!ok) {
            len = 1;
            cp = 0xFFFD;
        }
        out.push_back({i, i + len, cp});
        i += len;
    }
    return out;
}

void breakParagraph(std::string_view para, float maxWidth, const TextMeasure& measure,
                    std::vector<BrokenLine>& lines) {
    std::vector<Glyph> glyphs = decode(para);
    const size_t n = glyphs.size();
    auto bytes = [&](size_t from, size_t to) {
        return para.substr(glyphs[from].begin, glyphs[to - 1].end - glyphs[from].begin);
    };
    // Glyphs that hang past the edge at a wrap: they neither count nor show there. ASCII spaces
    // always do. A run of U+3000 does when visible text follows it in the paragraph, since the
    // texts use such runs to push what follows onto a new line; a run that ends the paragraph
    // keeps its width, as it leaves room at the end.
    std::vector<bool> hangs(n, false);
    bool visibleAfter = false;
    for (size_t i = n; i-- > 0;) {
        const char32_t c = glyphs[i].codepoint;
        if (isSpace(c)) {
            hangs[i] = true;
        } else if (c == kIdeographicSpace) {
            hangs[i] = visibleAfter;
        } else {
            visibleAfter = true;
        }
    }
    auto trimmedEnd = [&](size_t from, size_t to) {
        while (to > from && hangs[to - 1]) {
            --to;
        }
        return to;
    };
    auto emit = [&](size_t from, size_t to) {
        to = trimmedEnd(from, to);
        BrokenLine line;
        if (to > from) {
            line.text = std::string(bytes(from, to));
            line.width = measure(line.text);
        }
        lines.push_back(std::move(line));
    };
    auto breakAllowedBefore = [&](size_t j) {
        char32_t prev = glyphs[j - 1].codepoint;
        char32_t cur = glyphs[j].codepoint;
        if (hangs[j]) {
            // Break after a hanging run, never inside it: a break there is a break before
            // the next visible character and obeys its rules.
            return false;
        }
        if (isNoLineStart(cur) || isNoLineEnd(prev)) {
            return false;
        }
        return isSpace(prev) || isBreakAnywhere(prev) || isBreakAnywhere(cur);
    };

    if (n == 0) {
        lines.push_back({});
        return;
    }
    if (maxWidth <= 0) {
        emit(0, n);
        return;
    }

    size_t start = 0;
    while (start < n) {
        size_t lastBreak = start;  // latest index the line may end before; start = none yet
        size_t end = start + 1;    // the line always holds at least one glyph
        while (end < n) {
            size_t next = end + 1;
            size_t visible = trimmedEnd(start, next);
            bool fits = visible <= start || measure(bytes(start, visible)) <= maxWidth;
            if (breakAllowedBefore(end)) {
                lastBreak = end;
            }
            if (!fits) {
                break;
            }
            end = next;
        }
        if (end < n && lastBreak > start) {
            end = lastBreak;
        }
        emit(start, end);
        start = end;
        if (start < n) {
            // A wrapped line starts at its first visible character.
            while (start < n && hangs[start]) {
                ++start;
            }
        }
    }
}

}  // namespace

bool isBreakAnywhere(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF)        // radicals, CJK punctuation, kana, ideographs
           || (c >= 0xAC00 && c <= 0xD7AF)     // hangul syllables
           || (c >= 0xF900 && c <= 0xFAFF)     // compatibility ideographs
           || (c >= 0xFE30 && c <= 0xFE4F)     // compatibility forms
           || (c >= 0xFF00 && c <= 0xFFEF)     // full-width and half-width forms
           || (c >= 0x20000 && c <= 0x3FFFF);  // supplementary ideographs
}

bool isNoLineStart(char32_t c) {
    static constexpr std::u32string_view kClosing =
        U")]},.!?:;’”‥…‼⁇⁈⁉、。〉》」』】〕〗〙〛〞〟・！），．：；？］｝｠｡｣､･";
    return kClosing.find(c) != std::u32string_view::npos;
}

bool isNoLineEnd(char32_t c) {
    static constexpr std::u32string_view kOpening = U"([{‘“〈《「『【〔〖〘〚〝（［｛｟｢";
    return kOpening.find(c) != std::u32string_view::npos;
}

std::vector<BrokenLine> breakLines(std::string_view utf8, float maxWidth,
                                   const TextMeasure& measure) {
    std::vector<BrokenLine> lines;
    size_t pos = 0;
    while (true) {
        size_t nl = utf8.find('\n', pos);
        std::string_view para = utf8.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
        if (!para.empty() && para.back() == '\r') {
            para.remove_suffix(1);
        }
        breakParagraph(para, maxWidth, measure, lines);
        if (nl == std::string_view::npos) {
            break;
        }
        pos = nl + 1;
    }
    return lines;
}

}  // namespace engine
