#include "tools/assetpack/PictureArt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/assetpack/WorldArt.h"

namespace assetpack {
namespace {

uint32_t hashOf(const std::string& name, uint32_t salt = 0) {
    uint32_t h = 2166136261u ^ salt;
    for (unsigned char c : name) {
        h = (h ^ c) * 16777619u;
    }
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// The last decimal digit in the file name before its extension (the kind of a temptation,
// the frame of an animation), or -1.
int lastDigit(const std::string& path) {
    size_t dot = path.rfind('.');
    for (size_t i = dot == std::string::npos ? path.size() : dot; i-- > 0;) {
        if (path[i] >= '0' && path[i] <= '9') {
            return path[i] - '0';
        }
        if (path[i] == '/') {
            break;
        }
    }
    return -1;
}

// The number in the file name just before its extension ("calendar_07.png": 7), or -1.
int lastNumber(const std::string& path) {
    size_t end = path.rfind('.');
    end = end == std::string::npos ? path.size() : end;
    size_t start = end;
    while (start > 0 && path[start - 1] >= '0' && path[start - 1] <= '9') {
        --start;
    }
    return start == end ? -1 : std::atoi(path.c_str() + start);
}

// The frames of one animation share a colour: its name without the frame number.
std::string colourKey(const ManifestEntry& entry) {
    static const char* const kAnimated[] = {"figure", "cat", "tap", "caption"};
    const bool animated =
        entry.kind == AssetKind::Frame &&
        std::find(std::begin(kAnimated), std::end(kAnimated), entry.look) != std::end(kAnimated);
    const size_t dot = entry.path.rfind('.');
    if (!animated || dot == std::string::npos || dot < 2 || entry.path[dot - 2] != '_' ||
        entry.path[dot - 1] < '0' || entry.path[dot - 1] > '9') {
        return entry.path;
    }
    return entry.path.substr(0, dot - 2);
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const Rgba kInk{45, 32, 24, 255};
const Rgba kWhite{255, 255, 255, 255};

// Where a picture's name is written. Centred, unless the game puts its own text there
// (windows, buttons, plates, bars, count labels), stretches the picture (a nine-slice frame
// smears its middle) or flips it (the name would read upside down): then small, in a part
// the game leaves free, or left off.
struct Caption {
    float x = 0.5f;  // centre of the name, a fraction of the width; kept inside the margin
    float y = 0.5f;  // the same down the height
    int size = 0;    // largest pixel size; 0 grows with the picture
    int margin = 0;  // pixels kept clear along the edges (a border, rounded corners)
    bool shown = true;
};

constexpr Caption kNoCaption{.shown = false};
// Full-screen pictures lie under everything else: the name keeps to a bottom corner.
constexpr Caption kLowerLeft{.x = 0, .y = 1, .size = 16, .margin = 14};
constexpr Caption kLowerRight{.x = 1, .y = 1, .size = 16, .margin = 14};
// Along the bottom edge, below the text the game centres on a button or a frame.
constexpr Caption kBottomEdge{.x = 0.5f, .y = 1, .size = 10, .margin = 5};

struct Style {
    float hue;  // base hue of the look; the name shifts it a little
    std::function<void(Canvas&, const ManifestEntry&, Rgba main, Rgba light, Rgba dark)> paint;
    Caption caption = {};
};

std::vector<PointF> star(float cx, float cy, float outer, float inner, int points, float turn = 0) {
    std::vector<PointF> out;
    for (int i = 0; i < points * 2; ++i) {
        float r = i % 2 == 0 ? outer : inner;
        float a = turn + static_cast<float>(i) * 3.14159265f / points - 1.5707963f;
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return out;
}

std::vector<PointF> regular(float cx, float cy, float r, int sides, float turn = 0) {
    std::vector<PointF> out;
    for (int i = 0; i < sides; ++i) {
        float a = turn + static_cast<float>(i) * 6.2831853f / sides - 1.5707963f;
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return out;
}

std::vector<PointF> parallelogram(float w, float h, float inset, float skew) {
    return {{inset + skew, inset},
            {w - inset, inset},
            {w - inset - skew, h - inset},
            {inset, h - inset}};
}

void scenery(Canvas& c, Rgba main, Rgba light, Rgba dark, const std::string& name) {
    int w = c.width(), h = c.height();
    c.verticalGradient(light, mix(main, dark, 0.3f));
    for (int x = 0; x < w; x += 64) {
        c.fillRect(x, 0, 1, h, {255, 255, 255, 40});
    }
    for (int y = 0; y < h; y += 64) {
        c.fillRect(0, y, w, 1, {255, 255, 255, 40});
    }
    uint32_t hsh = hashOf(name, 9);
    c.fillEllipse(w * (0.2f + (hsh % 60) / 100.0f), h * 0.22f, w * 0.12f, w * 0.12f,
                  mix(light, kWhite, 0.6f));
    c.fillPolygon({{0, h * 0.72f},
                   {w * 0.3f, h * (0.55f + (hsh >> 8) % 10 / 100.0f)},
                   {w * 0.62f, h * 0.7f},
                   {w * 0.85f, h * 0.58f},
                   {static_cast<float>(w), h * 0.66f},
                   {static_cast<float>(w), static_cast<float>(h)},
                   {0, static_cast<float>(h)}},
                  mix(main, dark, 0.5f));
    // A frame shows where the picture ends when the screen crops it.
    c.strokeRoundRect(0, 0, w, h, 0, 6, dark);
}

// A person; pose 1 raises an arm, so the two frames of an animation move instead of flicker.
void figure(Canvas& c, Rgba main, Rgba light, Rgba dark, int pose = 0) {
    float w = c.width(), h = c.height();
    float headR = std::min(w * 0.22f, h * 0.14f);
    const float arm = std::max(4.0f, w * 0.07f);
    const float shoulderY = h * 0.38f;
    c.drawLine(w * 0.2f, shoulderY, w * 0.08f, h * 0.62f, arm + 4, dark);
    c.drawLine(w * 0.2f, shoulderY, w * 0.08f, h * 0.62f, arm, main);
    const PointF hand = pose == 1 ? PointF{w * 0.94f, h * 0.12f} : PointF{w * 0.92f, h * 0.62f};
    c.drawLine(w * 0.8f, shoulderY, hand.x, hand.y, arm + 4, dark);
    c.drawLine(w * 0.8f, shoulderY, hand.x, hand.y, arm, main);
    c.fillRoundRect(static_cast<int>(w * 0.18f), static_cast<int>(h * 0.3f),
                    static_cast<int>(w * 0.64f), static_cast<int>(h * 0.68f),
                    static_cast<int>(w * 0.2f), dark);
    c.fillRoundRect(static_cast<int>(w * 0.18f) + 4, static_cast<int>(h * 0.3f) + 4,
                    static_cast<int>(w * 0.64f) - 8, static_cast<int>(h * 0.68f) - 8,
                    static_cast<int>(w * 0.2f), main);
    c.fillEllipse(w / 2, h * 0.3f - headR * 0.6f, headR + 4, headR + 4, dark);
    c.fillEllipse(w / 2, h * 0.3f - headR * 0.6f, headR, headR, mix(light, kWhite, 0.5f));
}

const std::map<std::string, Style>& styles() {
    static const std::map<std::string, Style> table = {
        {"background",
         {200, [](Canvas& c, const ManifestEntry& e, Rgba m, Rgba l, Rgba d) {
              scenery(c, m, l, d, e.path);
          },
          kLowerLeft}},
        {"photo",
         {20, [](Canvas& c, const ManifestEntry& e, Rgba m, Rgba l, Rgba d) {
              scenery(c, m, l, d, e.path);
              c.strokeRoundRect(10, 10, c.width() - 20, c.height() - 20, 8, 10, kWhite);
          },
          // Inside the white frame.
          {.x = 0, .y = 1, .size = 16, .margin = 24}}},
        {"splash",
         {330, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba l, Rgba d) {
              c.verticalGradient(l, m);
              const float r = std::min(c.width(), c.height()) * 0.4f;
              c.fillPolygon(star(c.width() / 2.0f, c.height() / 2.0f, r, r * 0.45f, 5), d);
          }}},
        {"veil",
         {260, [](Canvas& c, const ManifestEntry& e, Rgba m, Rgba, Rgba) {
              if (e.path == "talk/talk_cover_w.png") {
                  // The opening's brown text is written on it: paper, nearly opaque.
                  c.fillRect(0, 0, c.width(), c.height(), {252, 248, 238, 240});
                  c.fillRect(0, c.height() - 8, c.width(), 8, {226, 210, 180, 255});
                  return;
              }
              c.fillRect(0, 0, c.width(), c.height(), {m.r, m.g, m.b, 110});
          },
          // A veil lies over a background, whose name has the other corner.
          kLowerRight}},
        {"figure",
         {340, [](Canvas& c, const ManifestEntry& e, Rgba m, Rgba l, Rgba d) {
              figure(c, m, l, d, e.kind == AssetKind::Frame ? std::max(0, lastDigit(e.path)) : 0);
          }}},
        {"look",
         {0, [](Canvas& c, const ManifestEntry& e, Rgba m, Rgba, Rgba d) {
              // Drawn where the figure of the same size has its face.
              float w = c.width(), h = c.height();
              float headR = std::min(w * 0.22f, h * 0.14f);
              float fy = h * 0.3f - headR * 0.6f;
              c.fillEllipse(w / 2 - headR * 0.4f, fy - headR * 0.1f, headR * 0.12f,
                            headR * 0.18f, d);
              c.fillEllipse(w / 2 + headR * 0.4f, fy - headR * 0.1f, headR * 0.12f,
                            headR * 0.18f, d);
              c.fillEllipse(w / 2 - headR * 0.6f, fy + headR * 0.3f, headR * 0.18f,
                            headR * 0.1f, {255, 120, 140, 160});
              c.fillEllipse(w / 2 + headR * 0.6f, fy + headR * 0.3f, headR * 0.18f,
                            headR * 0.1f, {255, 120, 140, 160});
              c.drawLine(w / 2 - headR * 0.3f, fy + headR * 0.5f, w / 2 + headR * 0.3f,
                         fy + headR * (hashOf(e.path) % 2 ? 0.4f : 0.6f), 4, d);
              c.fillPolygon(star(w / 2 + headR * 0.8f, fy - headR * 0.9f, headR * 0.35f,
                                 headR * 0.15f, 4),
                            m);
              c.fillRoundRect(static_cast<int>(w * 0.25f), static_cast<int>(h * 0.55f),
                              static_cast<int>(w * 0.5f), static_cast<int>(h * 0.12f), 10,
                              {m.r, m.g, m.b, 200});
          },
          // On its band, so that the figure's name at the centre still shows.
          {.x = 0.5f, .y = 0.61f}}},
        {"temptation",
         {40, [](Canvas& c, const ManifestEntry& e, Rgba m, Rgba l, Rgba d) {
              float w = c.width(), h = c.height(), r = std::min(w, h) / 2 - 3;
              std::vector<PointF> shape;
              switch (lastDigit(e.path)) {
                  case 0: shape = regular(w / 2, h / 2, r, 24); break;
                  case 1: shape = regular(w / 2, h / 2, r, 4); break;
                  case 2: shape = star(w / 2, h / 2, r, r * 0.5f, 5); break;
                  default: shape = regular(w / 2, h / 2, r, 6); break;
              }
              c.fillPolygon(shape, d);
              for (auto& p : shape) {
                  p.x = w / 2 + (p.x - w / 2) * 0.88f;
                  p.y = h / 2 + (p.y - h / 2) * 0.88f;
              }
              c.fillPolygon(shape, m);
              c.fillEllipse(w * 0.38f, h * 0.4f, 6, 8, d);
              c.fillEllipse(w * 0.62f, h * 0.4f, 6, 8, d);
              c.fillEllipse(w * 0.3f, h * 0.3f, 8, 5, l);
          }}},
        {"cat",
         {30, [](Canvas& c, const ManifestEntry& e, Rgba m, Rgba, Rgba d) {
              // Facing left: the screen flips it when it walks to the right.
              float w = c.width(), h = c.height();
              auto x = [w](float fraction) { return w * (1 - fraction); };
              int step = lastDigit(e.path);
              c.fillEllipse(x(0.45f), h * 0.62f, w * 0.3f, h * 0.22f, m);
              c.fillEllipse(x(0.75f), h * 0.4f, w * 0.16f, h * 0.2f, m);
              c.fillPolygon({{x(0.62f), h * 0.3f}, {x(0.66f), h * 0.08f}, {x(0.74f), h * 0.25f}},
                            m);
              c.fillPolygon({{x(0.78f), h * 0.25f}, {x(0.86f), h * 0.08f}, {x(0.9f), h * 0.32f}},
                            m);
              c.fillEllipse(x(0.8f), h * 0.38f, 4, 5, d);
              // Legs alternate between the two walking frames.
              float lift = step == 1 ? h * 0.06f : 0;
              c.fillRect(static_cast<int>(x(0.25f)) - 10, static_cast<int>(h * 0.75f - lift), 10,
                         static_cast<int>(h * 0.2f), d);
              c.fillRect(static_cast<int>(x(0.6f)) - 10, static_cast<int>(h * 0.75f), 10,
                         static_cast<int>(h * 0.2f - lift), d);
              c.drawLine(x(0.16f), h * 0.6f, x(0.04f), h * (step == 1 ? 0.3f : 0.4f), 6, m);
          }}},
        {"button",
         {15, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba l, Rgba d) {
              // White captions go on it: the face is dark enough for them, and its gloss
              // keeps to the top edge.
              c.fillRoundRect(0, 0, c.width(), c.height(), c.height() / 3, d);
              c.fillRoundRect(4, 4, c.width() - 8, c.height() - 8, c.height() / 3 - 4,
                              mix(m, d, 0.45f));
              c.fillRoundRect(12, 6, c.width() - 24, c.height() / 6, c.height() / 12,
                              {l.r, l.g, l.b, 110});
          },
          kBottomEdge}},
        {"iconbutton",
         {170, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba, Rgba d) {
              // Its glyph and caption are its signs.
              c.fillRoundRect(0, 0, c.width(), c.height(), 18, d);
              c.fillRoundRect(4, 4, c.width() - 8, c.height() - 8, 14, m);
          },
          kBottomEdge}},
        {"icon",
         {100, [](Canvas& c, const ManifestEntry& e, Rgba m, Rgba l, Rgba d) {
              float r = std::min(c.width(), c.height()) / 2.0f;
              c.fillEllipse(c.width() / 2.0f, c.height() / 2.0f, r, r, d);
              c.fillEllipse(c.width() / 2.0f, c.height() / 2.0f, r - 4, r - 4, m);
              // A closed area's lock sits on a wide light face.
              const float face = e.path.ends_with("_secret.png") ? r - 8 : r * 0.45f;
              c.fillEllipse(c.width() / 2.0f, c.height() / 2.0f, face, face, l);
          }}},
        {"bookmark_r",
         {300, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba l, Rgba d) {
              float w = c.width(), h = c.height();
              c.fillPolygon({{0, 0}, {w, 0}, {w, h}, {0, h}, {18, h / 2}}, d);
              c.fillPolygon({{4, 4}, {w - 4, 4}, {w - 4, h - 4}, {4, h - 4}, {22, h / 2}}, m);
              c.fillRect(static_cast<int>(w) - 110, 4, 3, static_cast<int>(h) - 8, l);
          }}},
        {"bookmark_l",
         {300, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba l, Rgba d) {
              float w = c.width(), h = c.height();
              c.fillPolygon({{0, 0}, {w, 0}, {w - 18, h / 2}, {w, h}, {0, h}}, d);
              c.fillPolygon({{4, 4}, {w - 4, 4}, {w - 22, h / 2}, {w - 4, h - 4}, {4, h - 4}}, m);
              c.fillRect(107, 4, 3, static_cast<int>(h) - 8, l);
          }}},
        {"lock",
         {220, [](Canvas& c, const ManifestEntry&, Rgba, Rgba l, Rgba d) {
              // A light badge the lock glyph sits on (see signs).
              const float r = std::min(c.width(), c.height()) / 2.0f;
              c.fillEllipse(c.width() / 2.0f, c.height() / 2.0f, r, r, d);
              c.fillEllipse(c.width() / 2.0f, c.height() / 2.0f, r - 3, r - 3, l);
          }}},
        {"window9",
         {30, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba l, Rgba d) {
              // Everything that must not stretch stays inside the 60-pixel caps.
              c.fillRoundRect(0, 0, c.width(), c.height(), 44, d);
              c.fillRoundRect(12, 12, c.width() - 24, c.height() - 24, 34, {255, 248, 232, 255});
              c.strokeRoundRect(20, 20, c.width() - 40, c.height() - 40, 28, 3, m);
              for (float x : {30.0f, c.width() - 30.0f}) {
                  for (float y : {30.0f, c.height() - 30.0f}) {
                      c.fillPolygon(star(x, y, 12, 5, 4), l);
                  }
              }
          },
          // Stretched to every window's size, and the game writes all over it.
          kNoCaption}},
        {"close",
         {0, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba, Rgba d) {
              float r = std::min(c.width(), c.height()) / 2.0f;
              c.fillEllipse(r, r, r, r, d);
              c.fillEllipse(r, r, r - 4, r - 4, m);
              c.drawLine(r * 0.55f, r * 0.55f, r * 1.45f, r * 1.45f, r * 0.22f, kWhite);
              c.drawLine(r * 1.45f, r * 0.55f, r * 0.55f, r * 1.45f, r * 0.22f, kWhite);
          },
          kNoCaption}},
        {"mask",
         {0, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba, Rgba) {
              c.fillPolygon(parallelogram(c.width(), c.height(), 0, c.width() * 0.12f), m);
          }}},
        {"cover",
         {45, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba l, Rgba d) {
              float w = c.width(), h = c.height(), skew = w * 0.12f;
              c.fillPolygon(parallelogram(w, h, 0, skew), d);
              c.fillPolygon(parallelogram(w, h, 10, skew - 4), m);
              // The frame's inside stays open so the panel beneath shows through.
              Canvas hole(c.width(), c.height());
              hole.fillPolygon(parallelogram(w, h, 18, skew - 8), kWhite);
              for (int y = 0; y < c.height(); ++y) {
                  for (int x = 0; x < c.width(); ++x) {
                      if (hole.pixel(x, y).a) {
                          c.setPixel(x, y, {0, 0, 0, 0});
                      }
                  }
              }
              c.fillPolygon(star(w - 30, 26, 16, 7, 5), l);
          }}},
        {"caption",
         {50, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba, Rgba d) {
              c.fillRoundRect(0, 0, c.width(), c.height(), c.height() / 2, d);
              c.fillRoundRect(3, 3, c.width() - 6, c.height() - 6, c.height() / 2 - 3, m);
          }}},
        {"badge",
         {355, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba, Rgba d) {
              // White counts go on it.
              c.fillRoundRect(0, 0, c.width(), c.height(), std::min(c.width(), c.height()) / 2,
                              d);
              c.fillRoundRect(3, 3, c.width() - 6, c.height() - 6,
                              std::min(c.width(), c.height()) / 2 - 3, mix(m, d, 0.5f));
          },
          // Along the top: a lap count or an item count is written across the middle.
          {.x = 0.5f, .y = 0, .size = 9, .margin = 3}}},
        {"bar",
         {120, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba l, Rgba) {
              // Light, so that the dark count over it reads.
              c.fillRoundRect(0, 0, c.width(), c.height(), c.height() / 2, mix(m, kWhite, 0.35f));
              c.fillRoundRect(4, 3, c.width() - 8, c.height() / 3, c.height() / 6,
                              {l.r, l.g, l.b, 170});
              for (int x = c.width() / 10; x < c.width(); x += c.width() / 10) {
                  c.fillRect(x, 0, 2, c.height(), {255, 255, 255, 90});
              }
          },
          // At the end the bar fills from; a count is written over its middle.
          {.x = 0, .y = 0.5f, .size = 10, .margin = 8}}},
        {"barcover",
         {120, [](Canvas& c, const ManifestEntry&, Rgba, Rgba l, Rgba d) {
              // Laid over a bar and under its count: an outline and a thin gloss, the rest
              // clear so that the bar's fill and the count show through.
              c.strokeRoundRect(0, 0, c.width(), c.height(), c.height() / 2, 3, {d.r, d.g, d.b, 170});
              c.fillRoundRect(c.height() / 3, 4, c.width() - c.height() * 2 / 3, 5, 2,
                              {l.r, l.g, l.b, 110});
          },
          kNoCaption}},
        {"barframe",
         {25, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba, Rgba d) {
              c.fillRoundRect(0, 0, c.width(), c.height(), c.height() / 2, d);
              // An opaque light track: the count over the part not yet filled reads on it
              // whatever the place behind.
              c.fillRoundRect(5, 5, c.width() - 10, c.height() - 10, c.height() / 2 - 5,
                              mix(m, kWhite, 0.75f));
          },
          kBottomEdge}},
        {"strip",
         {80, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba l, Rgba d) {
              // Its lines of text are its signs.
              c.fillRect(0, 0, c.width(), c.height(), mix(l, kWhite, 0.6f));
              c.strokeRoundRect(0, 0, c.width(), c.height(), 0, 4, d);
              c.strokeRoundRect(10, 10, c.width() - 20, c.height() - 20, 0, 2, m);
          }}},
        {"calendar",
         {0, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba, Rgba d) {
              c.fillRoundRect(0, 0, c.width(), c.height(), 16, d);
              c.fillRoundRect(4, 4, c.width() - 8, c.height() - 8, 12, {252, 250, 244, 255});
              c.fillRect(4, 24, c.width() - 8, c.height() / 5, m);
              for (int ring = 1; ring < 6; ++ring) {
                  c.fillEllipse(c.width() * ring / 6.0f, 18, 8, 14, d);
              }
              // The month and the day are its signs; faint rules under the day.
              for (int row = 0; row < 4; ++row) {
                  c.fillRect(24, c.height() / 5 + 60 + row * (c.height() * 3 / 5) / 4,
                             c.width() - 48, 2, {232, 226, 218, 255});
              }
          }}},
        {"sheet",
         {45, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba, Rgba d) {
              c.fillRoundRect(0, 0, c.width(), c.height() + 60, 60, d);
              c.fillRoundRect(6, 6, c.width() - 12, c.height() + 60, 54, {255, 250, 238, 255});
              c.fillRect(6, 60, c.width() - 12, 10, m);
          },
          // Above the band: the game writes across the middle.
          {.x = 0.5f, .y = 0, .size = 14, .margin = 16}}},
        {"sparkle",
         {50, [](Canvas& c, const ManifestEntry& e, Rgba m, Rgba l, Rgba) {
              for (uint32_t i = 0; i < 18; ++i) {
                  uint32_t h = hashOf(e.path, i);
                  float x = h % c.width(), y = (h >> 12) % c.height();
                  float r = 8 + (h >> 24) % 20;
                  c.fillPolygon(star(x, y, r, r * 0.3f, 4), i % 2 ? Rgba{m.r, m.g, m.b, 210}
                                                                  : Rgba{l.r, l.g, l.b, 230});
              }
          },
          // Off the title card it glitters around.
          {.x = 0, .y = 1, .size = 11, .margin = 4}}},
        {"tap",
         {0, [](Canvas& c, const ManifestEntry& e, Rgba, Rgba, Rgba) {
              // White so that the tint the game applies is the colour seen.
              float w = c.width(), h = c.height();
              float drop = std::max(0, lastDigit(e.path)) * h * 0.12f;
              c.fillPolygon({{w * 0.15f, h * 0.2f + drop},
                             {w * 0.85f, h * 0.2f + drop},
                             {w * 0.5f, h * 0.62f + drop}},
                            kWhite);
          },
          kNoCaption}},
        {"stamp",
         {355, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba, Rgba) {
              float r = std::min(c.width(), c.height()) / 2.0f;
              c.strokeEllipse(c.width() / 2.0f, c.height() / 2.0f, r, r, std::max(3.0f, r * 0.12f),
                              {m.r, m.g, m.b, 220});
              c.strokeEllipse(c.width() / 2.0f, c.height() / 2.0f, r * 0.75f, r * 0.75f,
                              std::max(2.0f, r * 0.05f), {m.r, m.g, m.b, 220});
          },
          // On the ring's bottom: a stamp comes down over the text of a window.
          {.x = 0.5f, .y = 1, .size = 10, .margin = 2}}},
        {"emotion",
         {330, [](Canvas& c, const ManifestEntry& e, Rgba m, Rgba, Rgba d) {
              float w = c.width(), h = c.height();
              c.fillEllipse(w / 2, h / 2, w / 2 - 2, h / 2 - 2, kWhite);
              c.strokeEllipse(w / 2, h / 2, w / 2 - 2, h / 2 - 2, 4, d);
              c.fillPolygon(star(w / 2, h / 2, w * 0.3f, w * 0.12f,
                                 4 + static_cast<int>(hashOf(e.path) % 4)),
                            m);
          }}},
        {"talkwindow",
         {35, [](Canvas& c, const ManifestEntry& e, Rgba m, Rgba l, Rgba d) {
              if (e.path.find("_dark") != std::string::npos) {
                  // White story text goes on this one: a dark panel the scene shows through.
                  c.fillRoundRect(0, 0, c.width(), c.height(), 30, {d.r, d.g, d.b, 225});
                  c.fillRoundRect(14, 14, c.width() - 28, c.height() - 28, 20, {20, 18, 30, 190});
                  c.strokeRoundRect(20, 20, c.width() - 40, c.height() - 40, 16, 2,
                                    {m.r, m.g, m.b, 150});
                  return;
              }
              c.fillRoundRect(0, 0, c.width(), c.height(), 30, {m.r, m.g, m.b, 230});
              c.fillRoundRect(14, 14, c.width() - 28, c.height() - 28, 20, {l.r, l.g, l.b, 235});
          },
          // Below the skip button; the story text, the name plate and the tap mark take the
          // rest.
          {.x = 1, .y = 1, .size = 14, .margin = 18}}},
        {"plate",
         {200, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba, Rgba d) {
              // The speaker's name, white, starts over its coloured edge: dark enough too.
              c.fillRoundRect(0, 0, c.width(), c.height(), 12, d);
              c.fillRoundRect(0, 0, 14, c.height(), 6, mix(m, d, 0.85f));
          },
          // The speaker's name is written at the bottom left.
          {.x = 1, .y = 0, .size = 9, .margin = 2}}},
        {"card",
         {350, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba l, Rgba d) {
              c.fillRect(0, 0, c.width(), c.height(), d);
              c.fillRect(6, 6, c.width() - 12, c.height() - 12, m);
              c.fillRect(6, c.height() / 2 - 30, c.width() - 12, 60, {l.r, l.g, l.b, 140});
          }}},
        {"particle",
         {0, [](Canvas& c, const ManifestEntry&, Rgba, Rgba, Rgba) {
              float r = c.width() / 2.0f;
              for (int y = 0; y < c.height(); ++y) {
                  for (int x = 0; x < c.width(); ++x) {
                      float dx = (x + 0.5f - r) / r, dy = (y + 0.5f - r) / r;
                      float d = std::sqrt(dx * dx + dy * dy);
                      float a = std::clamp(1.0f - d, 0.0f, 1.0f);
                      c.setPixel(x, y, {255, 255, 255, static_cast<uint8_t>(a * a * 255)});
                  }
              }
          },
          kNoCaption}},
        {"toggle",
         {130, [](Canvas& c, const ManifestEntry& e, Rgba m, Rgba, Rgba d) {
              bool on = e.path.find("_on") != std::string::npos;
              int x = c.width() * 6 / 10, w = c.width() - x;
              Rgba fill = on ? m : Rgba{170, 170, 170, 255};
              c.fillRoundRect(x, 0, w, c.height(), c.height() / 2, d);
              c.fillRoundRect(x + 4, 4, w - 8, c.height() - 8, c.height() / 2 - 4, fill);
              float r = c.height() / 2.0f - 8;
              c.fillEllipse(on ? c.width() - r - 10 : x + r + 10, c.height() / 2.0f, r, r, kWhite);
          },
          // On the switch, beside its knob (captionOf): its row's label lies over the left.
          {.size = 10}}},
        {"rowlabel",
         {260, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba, Rgba d) {
              int w = c.width() * 55 / 100;
              c.fillRoundRect(0, 0, w, c.height(), 14, d);
              c.fillRoundRect(3, 3, w - 6, c.height() - 6, 11, m);
          },
          // On the label, clear of the switch drawn beside it.
          {.x = 0.275f, .y = 0.5f, .size = 13}}},
        {"rule",
         {30, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba, Rgba) {
              c.fillRect(0, c.height() / 2 - 2, c.width(), 4, m);
              c.fillPolygon(regular(c.width() / 2.0f, c.height() / 2.0f, c.height() / 2.0f, 4), m);
          },
          kNoCaption}},
        {"balloon",
         {190, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba, Rgba d) {
              float w = c.width(), h = c.height();
              c.fillPolygon({{w * 0.12f, h * 0.6f}, {w * 0.02f, h}, {w * 0.24f, h * 0.7f}}, d);
              c.fillRoundRect(0, 0, c.width(), c.height() * 8 / 10, c.height() * 4 / 10, d);
              c.fillRoundRect(3, 3, c.width() - 6, c.height() * 8 / 10 - 6,
                              c.height() * 4 / 10 - 3, {m.r, m.g, m.b, 255});
          },
          // Above the line of text the game centres in it, clear of the rounded end.
          {.x = 0.8f, .y = 0, .size = 10, .margin = 4}}},
        {"illustration",
         {150, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba l, Rgba d) {
              c.fillRoundRect(0, 0, c.width(), c.height(), 24, l);
              Canvas person(c.width() / 2, c.height() * 8 / 10);
              figure(person, m, l, d);
              c.blit(person.image(), c.width() / 4, c.height() / 5);
          }}},
        {"overlay",
         {210, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba, Rgba d) {
              c.fillRect(0, 60, c.width(), 100, d);
              c.fillRect(0, 66, c.width(), 88, m);
          },
          // On the band, above the cards laid over the middle (at its full height of 1024).
          {.x = 0.5f, .y = 110.0f / 1024, .size = 16}}},
        {"arrow",
         {55, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba, Rgba d) {
              // Drawn pointing down: area selection shows it flipped upside down, below the
              // first area's name, so that there it points up at the name.
              float w = c.width(), h = c.height();
              std::vector<PointF> shape = {{w / 2, h},    {0, h * 0.55f},  {w * 0.3f, h * 0.55f},
                                           {w * 0.3f, 0}, {w * 0.7f, 0},   {w * 0.7f, h * 0.55f},
                                           {w, h * 0.55f}};
              c.fillPolygon(shape, d);
              for (auto& p : shape) {
                  p.x = w / 2 + (p.x - w / 2) * 0.85f;
                  p.y = h / 2 + (p.y - h / 2) * 0.85f;
              }
              c.fillPolygon(shape, m);
          },
          // Flipped, the name would read upside down.
          kNoCaption}},
        {"logo",
         {320, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba l, Rgba d) {
              c.fillPolygon(star(c.width() / 2.0f, c.height() / 2.0f, c.height() / 2.0f,
                                 c.height() / 3.0f, 12),
                            {l.r, l.g, l.b, 200});
              c.fillRoundRect(c.width() / 8, c.height() / 4, c.width() * 3 / 4, c.height() / 2,
                              24, d);
              c.fillRoundRect(c.width() / 8 + 6, c.height() / 4 + 6, c.width() * 3 / 4 - 12,
                              c.height() / 2 - 12, 18, m);
          }}},
        {"clearbar",
         {0, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba, Rgba) {
              // Laid across a cleared area's name: light enough for the name to read.
              c.fillRect(0, 0, c.width(), c.height(), {m.r, m.g, m.b, 130});
          },
          kNoCaption}},
    };
    return table;
}

// The few pictures the game uses unlike the others of their look.
Caption captionOf(const ManifestEntry& entry, const Style& style) {
    static const std::map<std::string, Caption, std::less<>> kOwn = {
        // The review offer: two lines of text and a row of stars fill its middle and bottom.
        {"common/main_system_r.png", {.x = 0.5f, .y = 0, .size = 9, .margin = 5}},
        // Buttons the game writes nothing on.
        {"window_special_bana.png", {}},
        {"ed/ed_skip.png", {}},
        {"collection/collection_movie.png", {}},
        // Its bar covers all but the far end, where the bar arrives last.
        {"loading/loading_bar_0.png", {.x = 1, .y = 0.5f, .size = 10, .margin = 8}},
        // Shown upside down at the top of the opening's pages, with their text on it.
        {"talk/talk_cover_w.png", kNoCaption},
        // The story's title is written across its middle, tilted up to the right.
        {"debut/debut_title_1.png", {.x = 1, .y = 1, .size = 11, .margin = 8}},
    };
    auto own = kOwn.find(entry.path);
    if (own != kOwn.end()) {
        return own->second;
    }
    if (entry.look == "toggle") {
        // On the track, clear of the knob.
        Caption onTrack = style.caption;
        onTrack.x = entry.path.find("_on") != std::string::npos ? 0.74f : 0.84f;
        return onTrack;
    }
    return style.caption;
}

// What a picture's role needs a player to read on it: the text and where it goes.
struct Sign {
    const char* text;
    float x = 0.5f;  // centre, fractions of the picture
    float y = 0.5f;
    float size = 0.5f;  // largest text height, a fraction of the picture's height
    Rgba ink = kWhite;
};

enum class Glyph { None, House, Gear, Bag, Book, Thumb, Lock };

struct Role {
    Sign sign;
    Glyph glyph = Glyph::None;
    float glyphX = 0.5f, glyphY = 0.5f, glyphSize = 0.25f;  // centre and radius, fractions
};

const std::map<std::string, Role, std::less<>>& roles() {
    // The five buttons of the main scene: a glyph over (or beside) a caption.
    constexpr float kCaptionY = 0.76f;
    constexpr float kGlyphY = 0.38f;
    static const std::map<std::string, Role, std::less<>> table = {
        {"common/main_system_home.png",
         {{"主页", 0.5f, kCaptionY, 0.26f}, Glyph::House, 0.5f, kGlyphY, 0.22f}},
        {"common/main_system_set.png",
         {{"设置", 0.5f, kCaptionY, 0.26f}, Glyph::Gear, 0.5f, kGlyphY, 0.22f}},
        {"common/main_system_item.png",
         {{"道具", 0.5f, kCaptionY, 0.26f}, Glyph::Bag, 0.5f, kGlyphY, 0.22f}},
        {"common/main_collection.png",
         {{"图鉴", 0.66f, 0.5f, 0.3f}, Glyph::Book, 0.27f, 0.5f, 0.3f}},
        {"main_system_wall.png",
         {{"推荐", 0.5f, kCaptionY, 0.24f}, Glyph::Thumb, 0.5f, kGlyphY, 0.22f}},
        // The networks' share buttons: their initials.
        {"common/button_sns_t.png", {{"T", 0.5f, 0.5f, 0.62f}}},
        {"common/button_sns_f.png", {{"F", 0.5f, 0.5f, 0.62f}}},
        {"common/button_sns_l.png", {{"L", 0.5f, 0.5f, 0.62f}}},
        {"collection/collection_sns_t.png", {{"T", 0.5f, 0.5f, 0.62f}}},
        {"collection/collection_sns_f.png", {{"F", 0.5f, 0.5f, 0.62f}}},
        {"collection/collection_sns_l.png", {{"L", 0.5f, 0.5f, 0.62f}}},
        // The game's name on the splash and the title; what to do on the title.
        {"AndroidHOME.png", {{"Sorvel", 0.5f, 0.5f, 0.11f}}},
        {PictureArt::kIconName, {{"S", 0.5f, 0.52f, 0.5f}}},
        {"title/title_bg_0.jpg", {{"Sorvel", 0.5f, 0.46f, 0.11f}}},
        {"title/title_bg_1.jpg", {{"Sorvel", 0.5f, 0.46f, 0.11f}}},
        {"title/title_tap.png", {{"点击开始", 0.5f, 0.5f, 0.56f}}},
        {"title/title_ed_4_check.png", {{"查看条件", 0.5f, 0.5f, 0.52f}}},
        // Buttons and signs the game writes nothing on.
        {"window_special_bana.png", {{"前往下载", 0.5f, 0.52f, 0.42f}}},
        {"ed/ed_skip.png", {{"跳过", 0.5f, 0.5f, 0.5f}}},
        {"collection/collection_movie.png", {{"回放", 0.5f, 0.5f, 0.5f}}},
        {"opening/op_tap.png", {{"点击继续", 0.5f, 0.5f, 0.52f}}},
        {"ed/endtap.png", {{"点击继续", 0.5f, 0.5f, 0.52f}}},
        {"select/select_title.png", {{"选择区域", 0.5f, 0.5f, 0.56f}}},
        {"setting/setting_title.png", {{"设置", 0.5f, 0.5f, 0.56f}}},
        {"setting/setting_push.png", {{"推送通知", 0.275f, 0.5f, 0.5f}}},
        {"setting/setting_bgm.png", {{"背景音乐", 0.275f, 0.5f, 0.5f}}},
        {"setting/setting_se.png", {{"音效", 0.275f, 0.5f, 0.5f}}},
        {"setting/setting_on.png", {{"开", 0.7f, 0.5f, 0.5f}}},
        {"setting/setting_off.png", {{"关", 0.9f, 0.5f, 0.5f}}},
        {"select/select_sns_new.png", {{"NEW", 0.5f, 0.5f, 0.56f}}},
        {"loading_txt_0.png", {{"加载中", 0.5f, 0.5f, 0.56f}}},
        {"loading_txt_1.png", {{"加载中.", 0.5f, 0.5f, 0.56f}}},
        {"loading_txt_2.png", {{"加载中..", 0.5f, 0.5f, 0.56f}}},
        {"loading_txt_3.png", {{"加载中...", 0.5f, 0.5f, 0.56f}}},
        // A closed area on the area selection.
        {"select/select_icon_secret.png", {{""}, Glyph::Lock, 0.5f, 0.52f, 0.3f}},
        // The lock the title lays on a closed bookmark's strip.
        {"title/title_lock.png", {{""}, Glyph::Lock, 0.5f, 0.52f, 0.32f}},
    };
    return table;
}

// The networks' own colours for their share buttons.
std::optional<Rgba> networkColour(const std::string& path) {
    if (path.find("_sns_t.png") != std::string::npos) {
        return Rgba{29, 155, 240, 255};
    }
    if (path.find("_sns_f.png") != std::string::npos) {
        return Rgba{59, 89, 152, 255};
    }
    if (path.find("_sns_l.png") != std::string::npos) {
        return Rgba{6, 199, 85, 255};
    }
    return std::nullopt;
}

void drawGlyph(Canvas& c, Glyph glyph, float cx, float cy, float r, Rgba ink, Rgba back) {
    switch (glyph) {
        case Glyph::None:
            break;
        case Glyph::House:
            c.fillPolygon({{cx, cy - r}, {cx + r, cy - r * 0.05f}, {cx - r, cy - r * 0.05f}}, ink);
            c.fillRect(static_cast<int>(cx - r * 0.7f), static_cast<int>(cy - r * 0.1f),
                       static_cast<int>(r * 1.4f), static_cast<int>(r * 1.0f), ink);
            c.fillRect(static_cast<int>(cx - r * 0.2f), static_cast<int>(cy + r * 0.35f),
                       static_cast<int>(r * 0.4f), static_cast<int>(r * 0.55f), back);
            break;
        case Glyph::Gear:
            c.fillPolygon(star(cx, cy, r, r * 0.72f, 8, 3.14159265f / 8), ink);
            c.fillEllipse(cx, cy, r * 0.7f, r * 0.7f, ink);
            c.fillEllipse(cx, cy, r * 0.32f, r * 0.32f, back);
            break;
        case Glyph::Bag:
            c.strokeEllipse(cx, cy - r * 0.45f, r * 0.4f, r * 0.38f, std::max(2.0f, r * 0.16f),
                            ink);
            c.fillRoundRect(static_cast<int>(cx - r * 0.85f), static_cast<int>(cy - r * 0.4f),
                            static_cast<int>(r * 1.7f), static_cast<int>(r * 1.35f),
                            static_cast<int>(r * 0.25f), ink);
            c.fillPolygon(star(cx, cy + r * 0.25f, r * 0.4f, r * 0.17f, 5), back);
            break;
        case Glyph::Book:
            c.fillRoundRect(static_cast<int>(cx - r), static_cast<int>(cy - r * 0.75f),
                            static_cast<int>(r * 2), static_cast<int>(r * 1.5f),
                            static_cast<int>(r * 0.12f), ink);
            c.fillRect(static_cast<int>(cx - r * 0.05f), static_cast<int>(cy - r * 0.75f),
                       std::max(2, static_cast<int>(r * 0.1f)), static_cast<int>(r * 1.5f), back);
            for (float line : {-0.35f, 0.0f, 0.35f}) {
                c.fillRect(static_cast<int>(cx - r * 0.8f), static_cast<int>(cy + r * line),
                           static_cast<int>(r * 0.6f), 2, back);
                c.fillRect(static_cast<int>(cx + r * 0.2f), static_cast<int>(cy + r * line),
                           static_cast<int>(r * 0.6f), 2, back);
            }
            break;
        case Glyph::Thumb:
            // A star with a ribbon: something worth trying.
            c.fillPolygon({{cx - r * 0.45f, cy + r * 0.2f},
                           {cx - r * 0.6f, cy + r * 1.05f},
                           {cx - r * 0.25f, cy + r * 0.8f},
                           {cx, cy + r * 1.05f},
                           {cx + r * 0.05f, cy + r * 0.3f}},
                          mix(ink, back, 0.35f));
            c.fillPolygon(star(cx, cy, r, r * 0.45f, 5), ink);
            break;
        case Glyph::Lock:
            c.strokeEllipse(cx, cy - r * 0.25f, r * 0.5f, r * 0.55f, std::max(3.0f, r * 0.2f), ink);
            c.fillRoundRect(static_cast<int>(cx - r * 0.8f), static_cast<int>(cy - r * 0.1f),
                            static_cast<int>(r * 1.6f), static_cast<int>(r * 1.1f),
                            static_cast<int>(r * 0.2f), ink);
            c.fillEllipse(cx, cy + r * 0.3f, r * 0.17f, r * 0.17f, back);
            c.fillRect(static_cast<int>(cx - r * 0.06f), static_cast<int>(cy + r * 0.35f),
                       std::max(2, static_cast<int>(r * 0.12f)), static_cast<int>(r * 0.35f), back);
            break;
    }
}

// The dates of the calendar pages: the last days of August, then the first of September
// (the page numbered 05 is the last day of August).
std::string calendarDay(int page, std::string& month) {
    if (page <= 5) {
        month = "8月";
        return std::to_string(26 + page);
    }
    month = "9月";
    return std::to_string(page - 5);
}

// The lines of an ending's credits, or of the opening's scrolling page.
std::vector<std::string> stripLines(const std::string& path) {
    if (path == "opening/op_1_2.png") {
        return {"八月一日", "暑假开始了", "她说：",   "“这个夏天，", "我要改变自己。”",
                "……",       "可是，",     "夏天好像", "不会结束"};
    }
    const int ending = std::max(0, lastDigit(path));
    const char* titles[] = {"结局一", "结局二", "结局三", "结局四", "特别结局"};
    return {titles[std::min(ending, 4)],
            "Sorvel",
            "剧本",
            "Sorvel 制作组",
            "美术",
            "Sorvel 美术组",
            "音乐",
            "Sorvel 音乐组",
            "程序",
            "Sorvel 程序组",
            "感谢游玩",
            "—　完　—"};
}

bool hasSigns(const ManifestEntry& entry) {
    const std::string file = baseName(entry.path);
    return roles().count(entry.path) > 0 || entry.look == "calendar" || entry.look == "strip" ||
           entry.look == "bookmark_r" || entry.look == "bookmark_l" ||
           (entry.look == "icon" && file.starts_with("select_icon_"));
}

}  // namespace

void PictureArt::write(Canvas& canvas, std::string_view utf8, float cx, float cy, int maxSize,
                       int maxWidth, Rgba ink, Rgba outline) {
    for (int size = maxSize; size >= 8; --size) {
        int w = 0, h = 0;
        if (!text_.measure(utf8, size, w, h) || w > maxWidth) {
            continue;
        }
        const int x = static_cast<int>(cx) - w / 2;
        const int y = static_cast<int>(cy) - h / 2;
        const engine::Image rim = text_.render(utf8, size, outline);
        const int reach = std::max(1, size / 14);
        for (int dy = -reach; dy <= reach; ++dy) {
            for (int dx = -reach; dx <= reach; ++dx) {
                if (dx != 0 || dy != 0) {
                    canvas.blit(rim, x + dx, y + dy);
                }
            }
        }
        text_.draw(canvas, utf8, size, x, y, ink);
        return;
    }
}

void PictureArt::signs(Canvas& c, const ManifestEntry& entry, Rgba main, Rgba light, Rgba dark) {
    const float w = static_cast<float>(c.width());
    const float h = static_cast<float>(c.height());
    if (auto role = roles().find(entry.path); role != roles().end()) {
        const Role& r = role->second;
        const float radius = r.glyphSize * std::min(w, h);
        // A lock is dark on the light face of its icon; the buttons' glyphs are white.
        const bool lock = r.glyph == Glyph::Lock;
        drawGlyph(c, r.glyph, r.glyphX * w, r.glyphY * h, radius, lock ? dark : kWhite,
                  lock ? light : main);
        if (*r.sign.text) {
            const float centreX = r.sign.x * w;
            const int room = static_cast<int>(2 * std::min(centreX, w - centreX)) - 8;
            write(c, r.sign.text, centreX, r.sign.y * h, static_cast<int>(r.sign.size * h), room,
                  r.sign.ink, dark);
        }
        return;
    }
    const std::string file = baseName(entry.path);
    if (entry.look == "calendar") {
        // The time leap's page gets its day from the game; the others show theirs.
        std::string month = "8月";
        const bool leap = entry.path == "loading/loading_calendar.png";
        const std::string day =
            leap ? std::string() : calendarDay(std::max(0, lastNumber(entry.path)), month);
        write(c, month, w / 2, 24 + h / 10, static_cast<int>(h / 8), static_cast<int>(w) - 40,
              kWhite, dark);
        if (!day.empty()) {
            write(c, day, w / 2, h * 0.62f, static_cast<int>(h * 0.42f), static_cast<int>(w) - 60,
                  kInk, kWhite);
            write(c, month + day + "日", w / 2, h - 36, 28, static_cast<int>(w) - 40, dark, kWhite);
        }
    } else if (entry.look == "strip") {
        const std::vector<std::string> lines = stripLines(entry.path);
        const float step = h / static_cast<float>(lines.size() + 1);
        for (size_t i = 0; i < lines.size(); ++i) {
            // A role's people are written under it, a little smaller.
            const bool people = lines[i].starts_with("Sorvel ");
            write(c, lines[i], w / 2, step * static_cast<float>(i + 1),
                  i == 0   ? 64
                  : people ? 34
                           : 44,
                  static_cast<int>(w) - 60, kInk, mix(light, kWhite, 0.6f));
        }
    } else if (entry.look == "bookmark_r" || entry.look == "bookmark_l") {
        // The strip that shows while closed names the story; the rest says what a tap does.
        std::string name = "序章";
        if (file.starts_with("title_ed_")) {
            const char* endings[] = {"结局1", "结局2", "结局3", "结局4", "特别篇"};
            name = endings[std::clamp(lastDigit(file), 0, 4)];
        }
        constexpr float kStrip = 110;
        const bool right = entry.look == "bookmark_r";
        const float restX = right ? (w - kStrip) / 2 : kStrip + (w - kStrip) / 2;
        // The strip is all a closed bookmark shows. The same picture serves an open one, so
        // the strip carries no sign of being closed: the title greys a closed bookmark and lays
        // its lock in the room left before the name.
        const float stripLeft = right ? w - kStrip : 0;
        c.fillRect(static_cast<int>(right ? stripLeft : kStrip - 3), 4, 3, static_cast<int>(h) - 8,
                   light);
        // The lock's room: its badge is 32 pixels wide, centred 22 pixels into the strip.
        constexpr float kLockRoom = 42;
        write(c, name, stripLeft + kLockRoom + (kStrip - kLockRoom - 4) / 2, h / 2,
              static_cast<int>(h * 0.36f), static_cast<int>(kStrip - kLockRoom) - 8, kWhite, dark);
        write(c, "▶ 回放" + name, restX, h / 2, static_cast<int>(h * 0.42f),
              static_cast<int>(w - kStrip) - 40, kWhite, dark);
    } else if (file.starts_with("select_icon_") && entry.look == "icon") {
        // An area's icon: its number.
        write(c, std::to_string(lastNumber(entry.path) + 1), w / 2, h / 2,
              static_cast<int>(h * 0.5f), static_cast<int>(w) - 8, kWhite, dark);
    }
}

bool PictureArt::knowsLook(const std::string& look) {
    return look == "charmap" || styles().count(look) > 0;
}

void PictureArt::label(Canvas& canvas, const std::string& name, int cx, int cy, int maxSize,
                       int margin) {
    // The whole path where it fits at a size that still reads, else the file name alone,
    // else without its extension, at the largest size that fits.
    const std::string file = baseName(name);
    const std::string stem = file.substr(0, file.rfind('.'));
    const std::pair<const std::string&, int> tries[] = {
        {name, std::min(maxSize, 12)}, {file, 9}, {stem, 9}};
    for (const auto& [text, smallest] : tries) {
        for (int size = maxSize; size >= smallest; --size) {
            int w = 0, h = 0;
            if (!text_.measure(text, size, w, h) || w + 8 + 2 * margin > canvas.width() ||
                h + 4 + 2 * margin > canvas.height()) {
                continue;
            }
            // The name's backing (4 pixels wider each side, 1 taller) stays inside the margin.
            int x = std::clamp(cx - w / 2, margin + 4, canvas.width() - margin - 4 - w);
            int y = std::clamp(cy - h / 2, margin + 1, canvas.height() - margin - 1 - h);
            canvas.fillRoundRect(x - 4, y - 1, w + 8, h + 2, 6, {255, 255, 255, 215});
            text_.draw(canvas, text, size, x, y, kInk);
            return;
        }
    }
}

engine::Image PictureArt::draw(const ManifestEntry& entry, const Options& options) {
    Canvas canvas(entry.width, entry.height);
    if (entry.look == "charmap") {
        // Cells of 13 x 21 holding "/" and the digits 0 to 9, in character-code order.
        const int cellW = entry.width / 11;
        for (int i = 0; i < 11; ++i) {
            std::string glyph(1, static_cast<char>('/' + i));
            // Dark digits with a white rim: they lie over the light bar and its track.
            engine::Image rim = text_.render(glyph, entry.height - 2, kWhite);
            engine::Image face = text_.render(glyph, entry.height - 2, kInk);
            int x = i * cellW + (cellW - face.width) / 2;
            int y = (entry.height - face.height) / 2;
            for (int d = 0; d < 4; ++d) {
                canvas.blit(rim, x + (d % 2 ? 1 : -1), y + (d < 2 ? 1 : -1));
            }
            canvas.blit(face, x, y);
        }
        return canvas.takeImage();
    }
    auto it = styles().find(entry.look);
    if (it == styles().end()) {
        return canvas.takeImage();
    }
    const Style& style = it->second;
    uint32_t h = hashOf(colourKey(entry));
    // Pictures of one look share a colour family; full-screen pictures spread wider so that
    // neighbouring areas are told apart at a glance. A temptation's colour is its area's.
    bool large = entry.width >= 600 && entry.height >= 600;
    float spread = large ? 140.0f : 50.0f;
    float hue = style.hue + static_cast<float>(h % static_cast<uint32_t>(spread)) - spread / 2;
    if (entry.look == "temptation") {
        size_t digits = entry.path.find_first_of("0123456789");
        int area = digits == std::string::npos ? 0 : std::atoi(entry.path.c_str() + digits);
        hue = style.hue + static_cast<float>(area) * 36.0f;
    }
    float value = 0.75f + static_cast<float>((h >> 8) % 20) / 100.0f;
    Rgba main = fromHsv(hue, 0.55f, value);
    Rgba light = fromHsv(hue + 15, 0.25f, 0.98f);
    Rgba dark = fromHsv(hue - 10, 0.7f, 0.35f);
    if (const std::optional<Rgba> network = networkColour(entry.path)) {
        main = *network;
        light = *network;
        dark = mix(*network, {0, 0, 0, 255}, 0.45f);
    }
    const world::Writer writer = [this](Canvas& c, std::string_view utf8, float cx, float cy,
                                        int maxSize, int maxWidth, Rgba ink, Rgba outline) {
        write(c, utf8, cx, cy, maxSize, maxWidth, ink, outline);
    };
    if (!world::paint(canvas, entry, writer)) {
        style.paint(canvas, entry, main, light, dark);
    }
    signs(canvas, entry, main, light, dark);
    Caption caption = captionOf(entry, style);
    if (options.nameTags && caption.shown) {
        // The name keeps clear of the picture's own signs: small, along its bottom edge.
        if (hasSigns(entry)) {
            caption = {.x = 0.5f, .y = 1, .size = 10, .margin = 3};
        }
        int big = large ? 26 : entry.width >= 400 && entry.height >= 300 ? 20 : 15;
        label(canvas, entry.path, static_cast<int>(caption.x * entry.width),
              static_cast<int>(caption.y * entry.height), caption.size > 0 ? caption.size : big,
              caption.margin);
    }
    return canvas.takeImage();
}

}  // namespace assetpack
