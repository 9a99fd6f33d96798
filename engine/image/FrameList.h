#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Value.h"

namespace engine {

// One frame of a frame list as the file gives it (not yet checked against its texture):
// the fields of a SpriteFrame, plus the other names the picture goes by.
struct FrameListEntry {
    std::string name;
    Rect rect;  // stored pixels, texture pixels from its top left (turned: w and h swapped)
    bool rotated = false;
    Size originalSize;  // the untrimmed picture
    Vec2 trimOrigin;    // the stored pixels' top left in the untrimmed picture
    std::vector<std::string> aliases;
};

// A frame list read from its property list.
struct FrameList {
    // 0 to 3: the texture-packer forms (metadata "format", or guessed from the keys of a list
    // without metadata); -1: our own list of x/y/w/h numbers.
    int format = -1;
    std::string texture;  // the texture the list names, "" when it names none
    Size textureSize;     // the texture size the list states; zero when it states none
    bool premultipliedAlpha = false;
    std::vector<FrameListEntry> frames;  // in name order
    int skipped = 0;                     // entries without a usable rectangle, left out
    int mended = 0;  // entries whose trim did not fit their picture, brought inside it
};

// Reads a frame list's root dictionary. Two forms are understood:
//
// The texture-packer form: {"frames": {name: entry}, "metadata": {"format", "textureFileName",
// "realTextureFileName", "size", "premultiplyAlpha", ...}}. Geometry is written as text:
// rectangles "{{x,y},{w,h}}", points and sizes "{a,b}". Entry keys by format:
//   0: "x", "y", "width", "height", "offsetX", "offsetY", "originalWidth", "originalHeight"
//      (numbers);
//   1, 2: "frame", "offset", "rotated" (2), "sourceColorRect", "sourceSize";
//   3: "textureRect", "spriteSize", "spriteOffset", "textureRotated", "spriteSourceSize",
//      "sourceColorRect" (or "spriteColorRect"), "aliases" (array of names).
// A frame's rectangle holds its trimmed picture upright (w and h are the picture's even when
// it is stored turned 90 degrees clockwise); the offset is the trimmed picture's centre minus
// the untrimmed one's, y up; a missing offset is taken from the colour rectangle, else the
// trimmed picture is centred.
//
// Our own form: {"texture": name, "frames": {name: {"x", "y", "w", "h"}}} (integers).
//
// Nothing and `error` set when the root is not a dictionary with a "frames" dictionary or
// states a format other than 0 to 3. Entries without a usable rectangle (missing, not whole
// numbers, empty, beyond 1e6) are counted in `skipped`; an untrimmed size smaller than the
// trimmed picture, or an offset that puts the picture outside it, is mended and counted.
std::optional<FrameList> parseFrameList(const Value& root, std::string& error);

}  // namespace engine
