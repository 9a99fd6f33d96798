/*
 * Converts a parsed property list of texture frames into one uniform list, whichever of several
 * layouts the file uses. The format number is settled first, from the metadata or by guessing, and
 * decides which keys are read for the entries. An entry passes through two stages: its fields are
 * gathered into an intermediate record with gaps allowed, then that record is checked, completed
 * and brought to one geometry. Bad entries are counted and left out rather than failing the list;
 * only a wrong overall structure or format does that.
 */
#include "engine/image/FrameList.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace engine {
namespace {

// Coordinates beyond this are nonsense for any texture we can load.
constexpr double kMaxCoordinate = 1e6;

// The limit itself passes, and so do negative values. Whole numbers up to 1e6 fit a float exactly,
// so the later narrowing loses nothing for them.
bool usable(double v) {
    return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate;
}

// Zero and negative whole numbers pass; toFrame tests the sign separately.
bool whole(double v) {
    return usable(v) && v == std::floor(v);
}

// A number element (integer or real; texts as the tools never write them are refused).
std::optional<double> number(const Value* value) {
    // Accepting null lets callers hand over the result of find() directly, so a missing key and an
    // unusable value look the same to them.
    if (!value) {
        return std::nullopt;
    }
    double d = 0;
    if (value->type() == Value::Type::Integer) {
        d = static_cast<double>(value->asInt64());
    } else if (value->type() == Value::Type::Real) {
        d = value->asDouble();
    } else {
        return std::nullopt;
    }
    return usable(d) ? std::optional<double>(d) : std::nullopt;
}

// Reads the braces-and-commas text of the packer forms: "{a,b}" or "{{a,b},{c,d}}", spaces
// allowed between the parts.
class GeometryText {
  public:
    // Keeps a view, not a copy: the text must outlive the reader.
    explicit GeometryText(std::string_view text) : text_(text) {}

    // Consumes from left to right and stops at the first mismatch without going back, so after a
    // failure the reader is no longer at the start of the pair.
    std::optional<std::pair<double, double>> pair() {
        double a = 0, b = 0;
        if (!take('{') || !num(a) || !take(',') || !num(b) || !take('}')) {
            return std::nullopt;
        }
        return std::pair{a, b};
    }
    // Trailing blanks are fine, but "{1,2}x" is not at its end, which is how callers refuse
    // leftovers.
    bool atEnd() {
        skipSpace();
        return at_ == text_.size();
    }
    // On a mismatch the character stays unread; skipped blanks stay skipped.
    bool take(char c) {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

  private:
    void skipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) {
            ++at_;
        }
    }
    // Moves past the number only on success. out may have been written even when false is
    // returned, so its value counts only after true.
    bool num(double& out) {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == '+') {
            ++at_;  // from_chars takes no plus sign
        }
        const char* begin = text_.data() + at_;
        const char* end = text_.data() + text_.size();
#ifdef __EMSCRIPTEN__
        // The browser build's C++ library has no from_chars for floating point: strtod over
        // the run of characters a number can hold (never a sign of + or hexadecimal).
        const char* stop = begin;
        // strchr also finds the terminating zero of its list, so a zero byte in the text would
        // count as a match without the last test.
        while (stop < end && std::strchr("0123456789.-eE", *stop) != nullptr && *stop != '\0') {
            ++stop;
        }
        // strtod needs a terminated string, which a view into the middle of the text cannot give.
        const std::string copy(begin, stop);
        char* parsed = nullptr;
        out = std::strtod(copy.c_str(), &parsed);
        if (parsed == copy.c_str() || !usable(out)) {
            return false;
        }
        // Advances by what strtod used, not by the whole run: from "1-2" it takes "1" and leaves
        // "-2" for the next take(), which then refuses it.
        at_ += static_cast<size_t>(parsed - copy.c_str());
#else
        // from_chars accepts words such as "inf" and "nan" without an error; usable() is what
        // turns them away.
        auto [ptr, ec] = std::from_chars(begin, end, out);
        if (ec != std::errc() || !usable(out)) {
            return false;
        }
        at_ += static_cast<size_t>(ptr - begin);
#endif
        return true;
    }

    std::string_view text_;
    size_t at_ = 0;
};

std::optional<std::pair<double, double>> pairText(const Value* value) {
    if (!value || value->type() != Value::Type::String) {
        return std::nullopt;
    }
    // asString() returns a temporary; binding it to a reference keeps it alive for as long as the
    // reader's view needs it.
    const std::string& s = value->asString();
    GeometryText text(s);
    auto p = text.pair();
    return p && text.atEnd() ? p : std::nullopt;
}

struct RectNumbers {
    double x, y, w, h;
};

// Two pairs inside an outer brace: "{{2,4},{30,20}}" gives x 2, y 4, w 30, h 20. Signs and
// fractions pass here, since the colour rectangle shares this reader; toFrame is stricter about
// the frame's own rectangle.
std::optional<RectNumbers> rectText(const Value* value) {
    if (!value || value->type() != Value::Type::String) {
        return std::nullopt;
    }
    const std::string& s = value->asString();
    GeometryText text(s);
    if (!text.take('{')) {
        return std::nullopt;
    }
    auto origin = text.pair();
    if (!origin || !text.take(',')) {
        return std::nullopt;
    }
    auto size = text.pair();
    if (!size || !text.take('}') || !text.atEnd()) {
        return std::nullopt;
    }
    return RectNumbers{origin->first, origin->second, size->first, size->second};
}

bool flag(const Value* value) {
    return value && value->asBool();
}

// What an entry says, before it is turned into a frame.
struct Raw {
    // The one field an entry cannot do without; for the others toFrame has a fallback when they
    // are empty.
    std::optional<RectNumbers> rect;  // origin in the texture, upright trimmed size
    bool rotated = false;
    std::optional<std::pair<double, double>> offset;
    std::optional<std::pair<double, double>> original;
    std::optional<RectNumbers> colour;
    std::vector<std::string> aliases;
};

// Does not fail: a key that is missing or malformed leaves its field empty, and the judgement is
// left to toFrame.
Raw readEntry(const Value& e, int format) {
    Raw raw;
    switch (format) {
        case -1: {
            auto x = number(e.find("x")), y = number(e.find("y"));
            auto w = number(e.find("w")), h = number(e.find("h"));
            if (x && y && w && h) {
                raw.rect = RectNumbers{*x, *y, *w, *h};
            }
            break;
        }
        case 0: {
            auto x = number(e.find("x")), y = number(e.find("y"));
            auto w = number(e.find("width")), h = number(e.find("height"));
            if (x && y && w && h) {
                raw.rect = RectNumbers{*x, *y, *w, *h};
            }
            auto ox = number(e.find("offsetX")), oy = number(e.find("offsetY"));
            // One offset is enough, the other then counting as 0, whereas the untrimmed size below
            // needs both its numbers.
            if (ox || oy) {
                raw.offset = std::pair{ox.value_or(0), oy.value_or(0)};
            }
            // Some writers of this form give the untrimmed size negative.
            auto ow = number(e.find("originalWidth")), oh = number(e.find("originalHeight"));
            if (ow && oh) {
                raw.original = std::pair{std::fabs(*ow), std::fabs(*oh)};
            }
            break;
        }
        // The two share a branch because a list without "rotated" simply reads as not turned.
        case 1:
        case 2:
            raw.rect = rectText(e.find("frame"));
            raw.rotated = flag(e.find("rotated"));
            raw.offset = pairText(e.find("offset"));
            raw.original = pairText(e.find("sourceSize"));
            raw.colour = rectText(e.find("sourceColorRect"));
            break;
        default: {  // 3
            raw.rect = rectText(e.find("textureRect"));
            // The sprite size wins over the size in the rectangle: "{{2,4},{20,30}}" with a sprite
            // size of "{30,20}" gives w 30, h 20 at 2,4. Without a rectangle there is no origin,
            // so the size alone is ignored.
            if (auto size = pairText(e.find("spriteSize")); size && raw.rect) {
                raw.rect->w = size->first;
                raw.rect->h = size->second;
            }
            raw.rotated = flag(e.find("textureRotated"));
            raw.offset = pairText(e.find("spriteOffset"));
            raw.original = pairText(e.find("spriteSourceSize"));
            raw.colour = rectText(e.find("sourceColorRect"));
            if (!raw.colour) {
                raw.colour = rectText(e.find("spriteColorRect"));
            }
            if (const Value* aliases = e.find("aliases")) {
                // asArray() gives an empty array for other kinds, so a malformed value yields no
                // aliases.
                for (const auto& alias : aliases->asArray()) {
                    if (alias.type() == Value::Type::String && !alias.asString().empty()) {
                        raw.aliases.push_back(alias.asString());
                    }
                }
            }
            break;
        }
    }
    return raw;
}

// The entry's frame; nothing when its rectangle is unusable. Sets `mended` when the trim had
// to be brought inside the picture.
std::optional<FrameListEntry> toFrame(const Raw& raw, bool& mended) {
    if (!raw.rect) {
        return std::nullopt;
    }
    const RectNumbers& r = *raw.rect;
    // whole() also refuses values out of range. A size of 0 is refused, an origin of 0 is not.
    if (!whole(r.x) || !whole(r.y) || !whole(r.w) || !whole(r.h) || r.x < 0 || r.y < 0 || r.w < 1 ||
        r.h < 1) {
        return std::nullopt;
    }
    const double tw = r.w, th = r.h;
    double ow = tw, oh = th;
    if (raw.original && usable(raw.original->first) && usable(raw.original->second)) {
        ow = raw.original->first;
        oh = raw.original->second;
    }
    // Sides grow separately: a stated 10 x 50 around a trimmed 20 x 30 becomes 20 x 50. This also
    // keeps ow - tw and oh - th from going negative, which the clamps below rely on.
    if (ow < tw || oh < th) {
        ow = std::max(ow, tw);
        oh = std::max(oh, th);
        mended = true;
    }
    double left = (ow - tw) / 2, top = (oh - th) / 2;
    // The offset is between centres, so it is added to the centred position. With 100 x 80
    // untrimmed, 40 x 20 trimmed and offset {5,10}, the centred 30,30 becomes left 35, top 20.
    if (raw.offset) {
        left += raw.offset->first;
        top -= raw.offset->second;  // the offset's y points up, the picture's rows down
    } else if (raw.colour) {
        // The colour rectangle already holds a top-left position, so it replaces the centred one
        // instead of adding to it.
        left = raw.colour->x;
        top = raw.colour->y;
    }
    const double clampedLeft = std::clamp(left, 0.0, ow - tw);
    const double clampedTop = std::clamp(top, 0.0, oh - th);
    // The tolerance keeps tiny rounding differences from being counted as mended.
    if (std::fabs(clampedLeft - left) > 1e-3 || std::fabs(clampedTop - top) > 1e-3) {
        mended = true;
    }
    FrameListEntry frame;
    frame.rotated = raw.rotated;
    // A turned picture of 40 x 20 covers 20 x 40 texture pixels. Only this rectangle is swapped;
    // the untrimmed size and trim origin stay upright.
    const double sw = raw.rotated ? th : tw, sh = raw.rotated ? tw : th;
    frame.rect = Rect(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(sw),
                      static_cast<float>(sh));
    frame.originalSize = Size(static_cast<float>(ow), static_cast<float>(oh));
    frame.trimOrigin = Vec2(static_cast<float>(clampedLeft), static_cast<float>(clampedTop));
    frame.aliases = raw.aliases;
    return frame;
}

// A list without metadata: the keys of its first entry tell the form.
int guessFormat(const ValueMap& frames) {
    // Entries that are not dictionaries match nothing and are passed over; the first dictionary
    // decides. The 2 also serves lists of form 1, which readEntry treats alike. An empty list
    // gives -1.
    for (const auto& [name, entry] : frames) {
        if (entry.find("textureRect")) {
            return 3;
        }
        if (entry.find("frame")) {
            return 2;
        }
        if (entry.find("width")) {
            return 0;
        }
        if (entry.type() == Value::Type::Map) {
            return -1;
        }
    }
    return -1;
}

// Other kinds give "" rather than their text form, so a number is not mistaken for a file name.
std::string text(const Value* value) {
    return value && value->type() == Value::Type::String ? value->asString() : std::string();
}

}  // namespace

std::optional<FrameList> parseFrameList(const Value& root, std::string& error) {
    if (root.type() != Value::Type::Map) {
        error = "frame list is not a dictionary";
        return std::nullopt;
    }
    const Value* frames = root.find("frames");
    if (!frames || frames->type() != Value::Type::Map) {
        error = "frame list has no \"frames\" dictionary";
        return std::nullopt;
    }
    FrameList list;
    const Value* metadata = root.find("metadata");
    // Metadata of the wrong kind counts as absent, so the format is guessed instead of the list
    // being refused.
    if (metadata && metadata->type() != Value::Type::Map) {
        metadata = nullptr;
    }
    const Value* format = metadata ? metadata->find("format") : nullptr;
    if (format) {
        auto n = number(format);
        // A stated format must be a number, so the text "3" is refused, and so is -1, which is
        // reached only by guessing.
        if (!n || !whole(*n) || *n < 0 || *n > 3) {
            error = "unknown frame list format " +
                    (n ? std::to_string(static_cast<long long>(*n)) : format->asString());
            return std::nullopt;
        }
        list.format = static_cast<int>(*n);
    } else {
        list.format = guessFormat(frames->asMap());
    }
    if (metadata) {
        list.texture = text(metadata->find("textureFileName"));
        if (list.texture.empty()) {
            list.texture = text(metadata->find("realTextureFileName"));
        }
        if (auto size = pairText(metadata->find("size"))) {
            list.textureSize =
                Size(static_cast<float>(size->first), static_cast<float>(size->second));
        }
        list.premultipliedAlpha = flag(metadata->find("premultiplyAlpha"));
    }
    // Last choice after the two metadata names, and the place where lists without metadata give
    // theirs.
    if (list.texture.empty()) {
        list.texture = text(root.find("texture"));
    }
    // The map runs in key order, which is what puts the resulting frames in name order.
    for (const auto& [name, entry] : frames->asMap()) {
        bool mended = false;
        std::optional<FrameListEntry> frame;
        if (entry.type() == Value::Type::Map && !name.empty()) {
            frame = toFrame(readEntry(entry, list.format), mended);
        }
        if (!frame) {
            ++list.skipped;
            continue;
        }
        // Counted after the skip above, so an entry adds to one of the two counts at most.
        list.mended += mended ? 1 : 0;
        frame->name = name;
        list.frames.push_back(std::move(*frame));
    }
    return list;
}

}  // namespace engine
