#include "tools/assetpack/PictureArt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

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

void figure(Canvas& c, Rgba main, Rgba light, Rgba dark) {
    float w = c.width(), h = c.height();
    float headR = std::min(w * 0.22f, h * 0.14f);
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
              c.fillPolygon(star(c.width() / 2.0f, c.height() / 2.0f, 200, 90, 5), d);
          }}},
        {"veil",
         {260, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba, Rgba) {
              c.fillRect(0, 0, c.width(), c.height(), {m.r, m.g, m.b, 110});
              for (int k = -c.height(); k < c.width(); k += 48) {
                  c.drawLine(k, c.height(), k + c.height(), 0, 10, {255, 255, 255, 40});
              }
          },
          // A veil lies over a background, whose name has the other corner.
          kLowerRight}},
        {"figure",
         {340, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba l, Rgba d) {
              figure(c, m, l, d);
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
              float w = c.width(), h = c.height();
              int step = lastDigit(e.path);
              c.fillEllipse(w * 0.45f, h * 0.62f, w * 0.3f, h * 0.22f, m);
              c.fillEllipse(w * 0.75f, h * 0.4f, w * 0.16f, h * 0.2f, m);
              c.fillPolygon({{w * 0.62f, h * 0.3f}, {w * 0.66f, h * 0.08f}, {w * 0.74f, h * 0.25f}},
                            m);
              c.fillPolygon({{w * 0.78f, h * 0.25f}, {w * 0.86f, h * 0.08f}, {w * 0.9f, h * 0.32f}},
                            m);
              c.fillEllipse(w * 0.8f, h * 0.38f, 4, 5, d);
              // Legs alternate between the two walking frames.
              float lift = step == 1 ? h * 0.06f : 0;
              c.fillRect(static_cast<int>(w * 0.25f), static_cast<int>(h * 0.75f - lift), 10,
                         static_cast<int>(h * 0.2f), d);
              c.fillRect(static_cast<int>(w * 0.6f), static_cast<int>(h * 0.75f), 10,
                         static_cast<int>(h * 0.2f - lift), d);
              c.drawLine(w * 0.16f, h * 0.6f, w * 0.04f, h * (step == 1 ? 0.3f : 0.4f), 6, m);
          }}},
        {"button",
         {15, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba l, Rgba d) {
              c.fillRoundRect(0, 0, c.width(), c.height(), c.height() / 3, d);
              c.fillRoundRect(4, 4, c.width() - 8, c.height() - 8, c.height() / 3 - 4, m);
              c.fillRoundRect(12, 8, c.width() - 24, c.height() / 3, c.height() / 6,
                              {l.r, l.g, l.b, 150});
          },
          kBottomEdge}},
        {"iconbutton",
         {170, [](Canvas& c, const ManifestEntry& e, Rgba m, Rgba l, Rgba d) {
              c.fillRoundRect(0, 0, c.width(), c.height(), 18, d);
              c.fillRoundRect(4, 4, c.width() - 8, c.height() - 8, 14, m);
              float s = std::min(c.width(), c.height()) * 0.22f;
              c.fillPolygon(regular(c.width() / 2.0f, c.height() * 0.4f, s,
                                    3 + static_cast<int>(hashOf(e.path) % 4)),
                            l);
          },
          kBottomEdge}},
        {"icon",
         {100, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba l, Rgba d) {
              float r = std::min(c.width(), c.height()) / 2.0f;
              c.fillEllipse(c.width() / 2.0f, c.height() / 2.0f, r, r, d);
              c.fillEllipse(c.width() / 2.0f, c.height() / 2.0f, r - 4, r - 4, m);
              c.fillEllipse(c.width() / 2.0f, c.height() / 2.0f, r * 0.45f, r * 0.45f, l);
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
              c.fillRoundRect(0, 0, c.width(), c.height(), std::min(c.width(), c.height()) / 2,
                              d);
              c.fillRoundRect(3, 3, c.width() - 6, c.height() - 6,
                              std::min(c.width(), c.height()) / 2 - 3, m);
          },
          // Along the top: a lap count or an item count is written across the middle.
          {.x = 0.5f, .y = 0, .size = 9, .margin = 3}}},
        {"bar",
         {120, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba l, Rgba) {
              c.fillRoundRect(0, 0, c.width(), c.height(), c.height() / 2, m);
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
              c.fillRoundRect(5, 5, c.width() - 10, c.height() - 10, c.height() / 2 - 5,
                              {m.r, m.g, m.b, 120});
          },
          kBottomEdge}},
        {"strip",
         {80, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba l, Rgba d) {
              c.verticalGradient(l, m);
              for (int y = 0; y < c.height(); y += 100) {
                  c.fillRect(0, y, c.width(), 4, d);
              }
              c.strokeRoundRect(0, 0, c.width(), c.height(), 0, 4, d);
          }}},
        {"calendar",
         {0, [](Canvas& c, const ManifestEntry&, Rgba m, Rgba, Rgba d) {
              c.fillRoundRect(0, 0, c.width(), c.height(), 16, d);
              c.fillRoundRect(4, 4, c.width() - 8, c.height() - 8, 12, {252, 250, 244, 255});
              c.fillRect(4, 24, c.width() - 8, c.height() / 5, m);
              for (int ring = 1; ring < 6; ++ring) {
                  c.fillEllipse(c.width() * ring / 6.0f, 18, 8, 14, d);
              }
              for (int row = 0; row < 4; ++row) {
                  for (int col = 0; col < 7; ++col) {
                      c.fillRect(20 + col * (c.width() - 40) / 7,
                                 c.height() / 5 + 50 + row * (c.height() * 3 / 5) / 4,
                                 (c.width() - 40) / 7 - 8, 4, {200, 190, 180, 255});
                  }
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
              c.fillRoundRect(0, 0, c.width(), c.height(), 12, d);
              c.fillRoundRect(0, 0, 14, c.height(), 6, m);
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

}  // namespace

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

engine::Image PictureArt::draw(const ManifestEntry& entry) {
    Canvas canvas(entry.width, entry.height);
    if (entry.look == "charmap") {
        // Cells of 13 x 21 holding "/" and the digits 0 to 9, in character-code order.
        const int cellW = entry.width / 11;
        for (int i = 0; i < 11; ++i) {
            std::string glyph(1, static_cast<char>('/' + i));
            engine::Image shadow = text_.render(glyph, entry.height - 2, kInk);
            engine::Image face = text_.render(glyph, entry.height - 2, kWhite);
            int x = i * cellW + (cellW - face.width) / 2;
            int y = (entry.height - face.height) / 2;
            canvas.blit(shadow, x + 1, y + 1);
            canvas.blit(face, x, y);
        }
        return canvas.takeImage();
    }
    auto it = styles().find(entry.look);
    if (it == styles().end()) {
        return canvas.takeImage();
    }
    const Style& style = it->second;
    uint32_t h = hashOf(entry.path);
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
    style.paint(canvas, entry, main, light, dark);
    const Caption caption = captionOf(entry, style);
    if (caption.shown) {
        int big = large ? 26 : entry.width >= 400 && entry.height >= 300 ? 20 : 15;
        // A closed bookmark shows only a 110-pixel strip at one end: the full name goes on
        // the hidden part, the short name on the strip.
        constexpr int kStrip = 110;
        if (entry.look == "bookmark_r") {
            label(canvas, entry.path, (entry.width - kStrip) / 2, entry.height / 2, big);
            label(canvas, baseName(entry.path), entry.width - kStrip / 2, entry.height / 2, 13);
        } else if (entry.look == "bookmark_l") {
            label(canvas, entry.path, kStrip + (entry.width - kStrip) / 2, entry.height / 2, big);
            label(canvas, baseName(entry.path), kStrip / 2, entry.height / 2, 13);
        } else {
            label(canvas, entry.path, static_cast<int>(caption.x * entry.width),
                  static_cast<int>(caption.y * entry.height), caption.size > 0 ? caption.size : big,
                  caption.margin);
        }
    }
    return canvas.takeImage();
}

}  // namespace assetpack
