/*
 * Paints the pictures that show people and places, chosen by the manifest entry's path and, for
 * many of them, by the number before its extension. paint() compares the path with the names it
 * knows, draws on the canvas it is given and returns true, or returns false before drawing
 * anything. People go through person(), which scales a Look over a frame of 100 units and relies
 * on the order of its layers for depth. Places go through drawPlace(), which lays a sky and then
 * one scene over it, so a place has to come before its people. Scattered details come from noise()
 * with fixed seeds, so the same path and canvas size give the same picture.
 */
#include "tools/assetpack/WorldArt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace assetpack::world {
namespace {

constexpr float kPi = 3.14159265f;
const Rgba kWhite{255, 255, 255, 255};
const Rgba kInk{45, 32, 24, 255};

Rgba shade(Rgba c, float t) {
    // The black takes c's own alpha, so mixing changes the colour but not how see-through it is.
    // tint() does the same with white.
    return mix(c, {0, 0, 0, c.a}, t);
}
Rgba tint(Rgba c, float t) {
    return mix(c, {255, 255, 255, c.a}, t);
}
Rgba alpha(Rgba c, uint8_t a) {
    return {c.r, c.g, c.b, a};
}

// Scrambles a seed with shifts and odd multipliers, so neighbouring seeds give unrelated values
// and no state is kept between calls. Callers cut several values out of one result: clouds() takes
// n % 1000 for the place across and (n >> 10) % 60 for the height. Zero maps to zero, so the first
// window of the first shop in stationStreet(), seeded with 0, stays dark at night. Changing a
// constant here moves all the scattered stars, clouds, books and flowers.
uint32_t noise(uint32_t seed) {
    seed ^= seed >> 16;
    seed *= 0x7feb352du;
    seed ^= seed >> 15;
    seed *= 0x846ca68bu;
    seed ^= seed >> 16;
    return seed;
}

// The number just before the extension ("bg_07.jpg": 7), or -1.
int numberOf(const std::string& path) {
    size_t end = path.rfind('.');
    // Without a dot the whole path counts as the stem, so digits at its very end are still read.
    end = end == std::string::npos ? path.size() : end;
    size_t start = end;
    // Steps back over digits alone: "collection_data_99.jpg" stops at the underscore and gives 99,
    // while "story_bg_end.jpg" stops at once, leaving start equal to end and so -1.
    while (start > 0 && path[start - 1] >= '0' && path[start - 1] <= '9') {
        --start;
    }
    return start == end ? -1 : std::atoi(path.c_str() + start);
}

// Paints one-pixel rows. Dividing by h - 1 lets the last row reach the bottom colour: with h = 101
// the rows run from 0 to 100 and end at t = 1. A height of 1 or less keeps t at 0, which avoids
// dividing by zero. Coordinates are cut to whole pixels here, while rect() rounds them.
void gradientRect(Canvas& c, float x, float y, float w, float h, Rgba top, Rgba bottom) {
    const int y0 = static_cast<int>(y), y1 = static_cast<int>(y + h);
    for (int row = y0; row < y1; ++row) {
        const float t = h <= 1 ? 0 : static_cast<float>(row - y0) / (h - 1);
        c.fillRect(static_cast<int>(x), row, static_cast<int>(w), 1, mix(top, bottom, t));
    }
}

// Place and size are rounded separately, so the far edge is not always the rounded sum. With x =
// 10.4 and w = 10.4 the rect covers 10 to 20, while a neighbour starting at 20.8 begins at 21 and
// leaves one column between them.
void rect(Canvas& c, float x, float y, float w, float h, Rgba colour) {
    c.fillRect(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
               static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)), colour);
}

void roundRect(Canvas& c, float x, float y, float w, float h, float r, Rgba colour) {
    c.fillRoundRect(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                    static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)),
                    static_cast<int>(r), colour);
}

// Joins 14 straight pieces along an ellipse. Angles are in radians and y grows downwards, so kPi
// to 2 * kPi is the upper half of the ellipse and 0 to kPi the lower one. Callers depend on this
// to bend a mouth or a closed eye the right way.
void arc(Canvas& c, float cx, float cy, float rx, float ry, float from, float to, float thick,
         Rgba colour) {
    const int steps = 14;
    for (int i = 0; i < steps; ++i) {
        const float a0 = from + (to - from) * static_cast<float>(i) / steps;
        const float a1 = from + (to - from) * static_cast<float>(i + 1) / steps;
        c.drawLine(cx + rx * std::cos(a0), cy + ry * std::sin(a0), cx + rx * std::cos(a1),
                   cy + ry * std::sin(a1), thick, colour);
    }
}

// Returns points * 2 corners that alternate between the two radii, starting with a tip straight up
// at -kPi / 2. Five points give ten corners 36 degrees apart. Four points with a small inner
// radius give the thin sparkle used for glitter and for the map's compass.
std::vector<PointF> starShape(float cx, float cy, float outer, float inner, int points) {
    std::vector<PointF> out;
    for (int i = 0; i < points * 2; ++i) {
        const float r = i % 2 == 0 ? outer : inner;
        const float a = static_cast<float>(i) * kPi / points - kPi / 2;
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return out;
}

// A shape with a darker rim: the rim drawn first, the fill inset by `rim`.
void outlinedEllipse(Canvas& c, float cx, float cy, float rx, float ry, float rim, Rgba fill) {
    // The rim lies outside the given radii, so the shape takes up rx + rim on each side. Allow for
    // that where it must fit a space.
    c.fillEllipse(cx, cy, rx + rim, ry + rim, shade(fill, 0.45f));
    c.fillEllipse(cx, cy, rx, ry, fill);
}

void outlinedPolygon(Canvas& c, const std::vector<PointF>& shape, float rim, Rgba fill) {
    // The rim: the shape pushed out from its centre.
    float mx = 0, my = 0;
    for (const auto& p : shape) {
        mx += p.x;
        my += p.y;
    }
    // The mean of the corners serves as the centre and needs at least one corner. The callers here
    // pass four or more.
    mx /= static_cast<float>(shape.size());
    my /= static_cast<float>(shape.size());
    std::vector<PointF> outer;
    for (const auto& p : shape) {
        const float dx = p.x - mx, dy = p.y - my;
        // Each corner moves `rim` pixels straight away from the centre: one that lies 30 across
        // and 40 down is 50 away, so with a rim of 5 it moves by 3 and 4. The lower limit of 1
        // prevents a division by zero, and a corner exactly on the centre stays where it is.
        const float d = std::max(1.0f, std::sqrt(dx * dx + dy * dy));
        outer.push_back({p.x + dx / d * rim, p.y + dy / d * rim});
    }
    c.fillPolygon(outer, shade(fill, 0.45f));
    c.fillPolygon(shape, fill);
}

// The shackle is drawn first so that the body covers its lower part. The keyhole is painted in
// `back`, so it looks like an opening only when `back` matches the colour the lock is drawn on.
void lock(Canvas& c, float cx, float cy, float r, Rgba ink, Rgba back) {
    c.strokeEllipse(cx, cy - r * 0.3f, r * 0.48f, r * 0.55f, std::max(3.0f, r * 0.2f), ink);
    roundRect(c, cx - r * 0.8f, cy - r * 0.15f, r * 1.6f, r * 1.15f, r * 0.2f, ink);
    c.fillEllipse(cx, cy + r * 0.28f, r * 0.17f, r * 0.17f, back);
    rect(c, cx - r * 0.06f, cy + r * 0.32f, std::max(2.0f, r * 0.12f), r * 0.36f, back);
}

// ---- The girl and the people of the story ----

enum class Hair { Long, Bob, Ponytail, Twin, Bun, Braids, Short };
// The outfit decides more than the clothes in torso(): legs() picks trousers, socks and shoes by
// it and arms() the length of the sleeves. A new value has to be considered in all three.
enum class Outfit {
    Sailor,
    Dress,
    TankShorts,
    Cardigan,
    Swimsuit,
    Hoodie,
    Blouse,
    Jersey,
    Tee,
    Yukata,
    Shirt
};
// head() draws these over the hair, except for the glasses, which belong to face() and so do not
// appear on a person seen from behind.
enum class Extra { None, Ribbon, Glasses, Cap, Headphones, Earrings, Flower, Star, Headband };
// Takes effect in face() alone, which head() calls for the front view. From behind, the expression
// changes nothing.
enum class Face { Neutral, Smile, Sad, Surprised };

// Holds what tells one person from another, while place, size, pose and expression are passed
// along separately. Dress and Swimsuit are painted in `top` only, yet legs() still derives the
// shoes from `bottom`, which is why lookOf() gives both colours for them.
struct Look {
    Hair hair;
    Rgba hairColour;
    Outfit outfit;
    Rgba top, bottom;
    Extra extra = Extra::None;
    Rgba extraColour = {230, 70, 90, 255};
    Rgba skin = {255, 226, 204, 255};
    // A skirt in place of shorts (laid over a girl in a skirt, the look must cover it).
    bool skirt = false;
};

const Rgba kTan{214, 160, 118, 255};

// Numbers 0 to 8 match the scenes of drawPlace(), so one number can pick both a place and the girl
// dressed for it. Any number without a case, including the -1 of numberOf(), falls to the school
// uniform, and callers pass 99 to ask for it on purpose.
Look lookOf(int look) {
    switch (look) {
        case 0:  // the shopping street's window: the dress in fashion
            return {Hair::Long,           {176, 112, 70, 255},  Outfit::Dress,
                    {242, 128, 164, 255}, {242, 128, 164, 255}, Extra::Ribbon,
                    {255, 236, 244, 255}};
        case 1:  // the beach: sun-tanned, running on the sand
            // The empty braces only hold the place of the extra's colour, which is not read for
            // Extra::None, so that the tan can follow in the position of the skin.
            return {Hair::Bob,
                    {44, 36, 40, 255},
                    Outfit::TankShorts,
                    {250, 164, 56, 255},
                    {80, 118, 186, 255},
                    Extra::None,
                    {},
                    kTan};
        case 2:  // the library's corner: strategy guides behind glasses
            return {Hair::Braids,       {86, 54, 38, 255}, Outfit::Cardigan, {92, 146, 112, 255},
                    {150, 96, 72, 255}, Extra::Glasses,    {60, 50, 60, 255}};
        case 3:  // the pool's high board
            return {Hair::Ponytail,      {34, 44, 86, 255},   Outfit::Swimsuit,
                    {38, 112, 206, 255}, {38, 112, 206, 255}, Extra::None};
        case 4:  // the arcade at night
            return {Hair::Bob,         {136, 86, 190, 255}, Outfit::Hoodie,     {66, 50, 104, 255},
                    {40, 36, 48, 255}, Extra::Headphones,   {80, 220, 230, 255}};
        case 5:  // the mall's mirrors: the fifth pair of earrings
            return {Hair::Long,           {234, 202, 120, 255}, Outfit::Blouse,
                    {250, 250, 246, 255}, {56, 168, 170, 255},  Extra::Earrings,
                    {250, 196, 40, 255}};
        case 6:  // the embankment: ten kilometres morning and evening
            return {Hair::Ponytail,    {122, 72, 42, 255}, Outfit::Jersey,      {212, 60, 62, 255},
                    {36, 48, 96, 255}, Extra::Headband,    {250, 250, 250, 255}};
        case 7:  // the cafe by the window: a boss fight over iced coffee
            return {Hair::Bob,          {70, 48, 40, 255}, Outfit::Tee,       {104, 172, 92, 255},
                    {70, 86, 120, 255}, Extra::Cap,        {236, 96, 60, 255}};
        case 8:  // the shrine's steps: a new yukata for the fireworks
            return {Hair::Bun,          {30, 28, 38, 255}, Outfit::Yukata,      {44, 54, 116, 255},
                    {214, 54, 70, 255}, Extra::Flower,     {250, 170, 200, 255}};
        case 9:  // the ending's
            return {Hair::Long,           {90, 58, 44, 255},    Outfit::Dress,
                    {250, 250, 244, 255}, {250, 250, 244, 255}, Extra::Flower,
                    {120, 170, 240, 255}};
        case 10:  // the special ending's
            return {Hair::Twin,           {244, 152, 192, 255}, Outfit::Dress,
                    {184, 152, 234, 255}, {184, 152, 234, 255}, Extra::Star,
                    {255, 214, 70, 255}};
        default:  // the girl as the summer starts: school uniform, long black hair
            return {Hair::Long,           {40, 36, 50, 255},  Outfit::Sailor,
                    {250, 250, 250, 255}, {40, 52, 104, 255}, Extra::None};
    }
}

// The people beside her in the story.
Look friendLook() {
    return {Hair::Bob,           {150, 84, 48, 255}, Outfit::Tee,       {250, 214, 80, 255},
            {90, 130, 190, 255}, Extra::Glasses,     {120, 60, 40, 255}};
}
Look senpaiLook() {
    return {Hair::Long,        {40, 50, 90, 255}, Outfit::Cardigan,    {238, 232, 214, 255},
            {60, 60, 84, 255}, Extra::Flower,     {240, 240, 250, 255}};
}
Look boyLook() {
    return {Hair::Short, {36, 32, 36, 255}, Outfit::Shirt, {248, 248, 250, 255}, {50, 60, 90, 255}};
}

// Maps a frame of 100 units onto the canvas: x() counts from the middle line, y() down from the
// top, and u is the pixels in one unit. With top = 20 and a height of 400, u is 4 and the middle
// of the head, y(14), lands at 76. Shoulders lie near 30, the waist near 50 and the shoes at 95.
// Overlapping parts in different functions share these numbers, so moving one means checking the
// others.
struct Body {
    float cx, top, u;
    float x(float d) const { return cx + d * u; }
    float y(float d) const { return top + d * u; }
};

// Draws the loose hair. person() calls it before the body for the front view and after it for the
// back view, so the same shapes are either hidden by the body or lie over it. A ponytail hangs to
// one side from the front and in the middle from behind. Braids are left to head(), which lays
// them over the shoulders.
void hairBehind(Canvas& c, const Look& k, const Body& b, View view) {
    const Rgba hc = k.hairColour;
    // Half a unit, but at least one pixel, so that small figures keep an outline: at a height of
    // 150 half a unit would be only 0.75 pixels.
    const float rim = std::max(1.0f, b.u * 0.5f);
    switch (k.hair) {
        case Hair::Long:
            outlinedPolygon(c,
                            {{b.x(-10.5f), b.y(16)},
                             {b.x(10.5f), b.y(16)},
                             {b.x(15), b.y(52)},
                             {b.x(0), b.y(view == View::Back ? 56 : 50)},
                             {b.x(-15), b.y(52)}},
                            rim, hc);
            break;
        case Hair::Ponytail: {
            const float side = view == View::Back ? 0 : 11;
            outlinedEllipse(c, b.x(side), b.y(view == View::Back ? 30 : 22), 4.5f * b.u, 13 * b.u,
                            rim, hc);
            break;
        }
        case Hair::Twin:
            for (float s : {-1.0f, 1.0f}) {
                outlinedEllipse(c, b.x(s * 14), b.y(27), 4.5f * b.u, 14 * b.u, rim, hc);
            }
            break;
        case Hair::Bun:
            outlinedEllipse(c, b.x(0), b.y(0.5f), 6 * b.u, 5 * b.u, rim, hc);
            break;
        case Hair::Bob:
            outlinedEllipse(c, b.x(0), b.y(16), 14 * b.u, 12.5f * b.u, rim, hc);
            break;
        case Hair::Braids:
        case Hair::Short:
            break;
    }
}

// Runs the legs from the hips at 55 to the ankles at 93, each as a dark line with a thinner one in
// the leg's colour over it, which leaves an outline on both sides. The hips must be covered by
// torso(), so that one has to come later.
void legs(Canvas& c, const Look& k, const Body& b) {
    const float legW = 5.2f * b.u;
    Rgba leg = k.skin;
    // Only Shirt changes the colour here: its trousers are the legs themselves, drawn in `bottom`.
    // Hoodie keeps bare legs, because its shorts come from torso().
    if (k.outfit == Outfit::Shirt || k.outfit == Outfit::Hoodie) {
        leg = k.outfit == Outfit::Shirt ? k.bottom : k.skin;
    }
    for (float s : {-1.0f, 1.0f}) {
        c.drawLine(b.x(s * 4.2f), b.y(55), b.x(s * 4.8f), b.y(93), legW + b.u, shade(leg, 0.4f));
        c.drawLine(b.x(s * 4.2f), b.y(55), b.x(s * 4.8f), b.y(93), legW, leg);
        if (k.outfit == Outfit::Jersey || k.outfit == Outfit::TankShorts) {
            // Socks and trainers.
            c.drawLine(b.x(s * 4.8f), b.y(86), b.x(s * 4.8f), b.y(93), legW, kWhite);
        }
        // With its centre at 95, a half height of 2.2 and the rim of 0.5, the shoe ends at 97.7,
        // so a standing figure leaves a little of its 100 units unused.
        outlinedEllipse(c, b.x(s * 5.6f), b.y(95), 4.2f * b.u, 2.2f * b.u, b.u * 0.5f,
                        k.outfit == Outfit::Yukata   ? Rgba{150, 96, 60, 255}
                        : k.outfit == Outfit::Jersey ? Rgba{250, 250, 250, 255}
                                                     : shade(k.bottom, 0.35f));
    }
}

// Two-piece outfits put the lower garment down first and the upper one over it: the skirt starts
// at 50 and the chest reaches 53, so no gap shows at the waist. Collars, buttons and badges that
// belong to one side depend on `view`.
void torso(Canvas& c, const Look& k, const Body& b, View view) {
    const float rim = std::max(1.0f, b.u * 0.5f);
    const std::vector<PointF> chest = {
        {b.x(-10.5f), b.y(29)}, {b.x(10.5f), b.y(29)}, {b.x(8.5f), b.y(53)}, {b.x(-8.5f), b.y(53)}};
    const std::vector<PointF> skirt = {
        {b.x(-8.5f), b.y(50)}, {b.x(8.5f), b.y(50)}, {b.x(15), b.y(69)}, {b.x(-15), b.y(69)}};
    // When k.skirt is set, the outfits that ask for shorts get a skirt and `length` is ignored. It
    // is a little larger than the plain skirt above, 15.8 against 15 units to each side and 69.8
    // against 69 down, so that it hides such a skirt on a girl beneath.
    auto shorts = [&](Rgba colour, float length) {
        if (k.skirt) {
            outlinedPolygon(c,
                            {{b.x(-9), b.y(49.5f)},
                             {b.x(9), b.y(49.5f)},
                             {b.x(15.8f), b.y(69.8f)},
                             {b.x(-15.8f), b.y(69.8f)}},
                            rim, colour);
            return;
        }
        for (float s : {-1.0f, 1.0f}) {
            outlinedPolygon(c,
                            {{b.x(0), b.y(50)},
                             {b.x(s * 9), b.y(50)},
                             {b.x(s * 10), b.y(50 + length)},
                             {b.x(s * 0.6f), b.y(50 + length)}},
                            rim, colour);
        }
    };
    switch (k.outfit) {
        case Outfit::Sailor:
            outlinedPolygon(c, skirt, rim, k.bottom);
            for (float px : {-9.0f, -3.0f, 3.0f, 9.0f}) {
                // Each pleat starts at 0.55 of its place at the hem, so the lines fan out with the
                // skirt: the outer one goes from 4.95 at the waist to 9 near the hem.
                c.drawLine(b.x(px * 0.55f), b.y(51), b.x(px), b.y(68), std::max(1.0f, b.u * 0.4f),
                           shade(k.bottom, 0.35f));
            }
            outlinedPolygon(c, chest, rim, k.top);
            if (view == View::Front) {
                c.fillPolygon({{b.x(-8), b.y(29)}, {b.x(8), b.y(29)}, {b.x(0), b.y(38)}}, k.bottom);
                c.fillPolygon({{b.x(-3), b.y(36)}, {b.x(3), b.y(36)}, {b.x(0), b.y(42)}},
                              {214, 50, 60, 255});
            } else {
                rect(c, b.x(-9), b.y(29), 18 * b.u, 8 * b.u, k.bottom);
                rect(c, b.x(-8), b.y(35.5f), 16 * b.u, 0.8f * b.u, kWhite);
            }
            break;
        case Outfit::Dress:
            outlinedPolygon(c,
                            {{b.x(-9.5f), b.y(29)},
                             {b.x(9.5f), b.y(29)},
                             {b.x(8), b.y(47)},
                             {b.x(17), b.y(71)},
                             {b.x(-17), b.y(71)},
                             {b.x(-8), b.y(47)}},
                            rim, k.top);
            rect(c, b.x(-8.5f), b.y(46), 17 * b.u, 2.5f * b.u, shade(k.top, 0.25f));
            for (float px : {-12.0f, -6.0f, 0.0f, 6.0f, 12.0f}) {
                // Placed six units apart with a radius of three, the five pale ovals just touch
                // and form a frill from -15 to 15, inside the hem's 17.
                c.fillEllipse(b.x(px), b.y(69.5f), 3 * b.u, 1.6f * b.u, tint(k.top, 0.45f));
            }
            break;
        case Outfit::TankShorts:
            shorts(k.bottom, 9);
            outlinedPolygon(c,
                            {{b.x(-7), b.y(29)},
                             {b.x(7), b.y(29)},
                             {b.x(8.5f), b.y(53)},
                             {b.x(-8.5f), b.y(53)}},
                            rim, k.top);
            rect(c, b.x(-8.5f), b.y(44), 17 * b.u, 2 * b.u, kWhite);
            break;
        case Outfit::Cardigan:
            outlinedPolygon(c, skirt, rim, k.bottom);
            for (float px : {-6.0f, 0.0f, 6.0f}) {
                c.drawLine(b.x(px), b.y(51), b.x(px * 1.6f), b.y(68), std::max(1.0f, b.u * 0.5f),
                           tint(k.bottom, 0.35f));
            }
            outlinedPolygon(c, chest, rim, k.top);
            if (view == View::Front) {
                c.fillPolygon({{b.x(-3), b.y(29)}, {b.x(3), b.y(29)}, {b.x(0), b.y(45)}},
                              {250, 250, 250, 255});
                for (float py : {38.0f, 43.0f, 48.0f}) {
                    c.fillEllipse(b.x(1.4f), b.y(py), 0.8f * b.u, 0.8f * b.u, kWhite);
                }
            }
            break;
        case Outfit::Swimsuit:
            // The suit starts at 33 but the body at 29, so the skin has to be laid down first.
            // Without it the shoulders would show whatever is behind her.
            outlinedPolygon(c, chest, rim, k.skin);
            outlinedPolygon(c,
                            {{b.x(-8), b.y(33)},
                             {b.x(8), b.y(33)},
                             {b.x(8.8f), b.y(52)},
                             {b.x(3), b.y(58)},
                             {b.x(-3), b.y(58)},
                             {b.x(-8.8f), b.y(52)}},
                            rim, k.top);
            c.drawLine(b.x(-8), b.y(44), b.x(8), b.y(44), 1.4f * b.u, kWhite);
            break;
        case Outfit::Hoodie:
            shorts(k.bottom, 8);
            outlinedPolygon(c,
                            {{b.x(-11.5f), b.y(29)},
                             {b.x(11.5f), b.y(29)},
                             {b.x(11), b.y(55)},
                             {b.x(-11), b.y(55)}},
                            rim, k.top);
            if (view == View::Front) {
                roundRect(c, b.x(-6), b.y(44), 12 * b.u, 6 * b.u, b.u, shade(k.top, 0.2f));
                c.drawLine(b.x(-2), b.y(30), b.x(-2.5f), b.y(38), b.u * 0.6f, kWhite);
                c.drawLine(b.x(2), b.y(30), b.x(2.5f), b.y(38), b.u * 0.6f, kWhite);
            } else {
                c.fillEllipse(b.x(0), b.y(31), 8 * b.u, 4.5f * b.u, shade(k.top, 0.2f));
            }
            break;
        case Outfit::Blouse:
            outlinedPolygon(c, skirt, rim, k.bottom);
            outlinedPolygon(c, chest, rim, k.top);
            if (view == View::Front) {
                c.fillPolygon({{b.x(-4), b.y(29)}, {b.x(0), b.y(33)}, {b.x(-1), b.y(36)}},
                              shade(k.top, 0.12f));
                c.fillPolygon({{b.x(4), b.y(29)}, {b.x(0), b.y(33)}, {b.x(1), b.y(36)}},
                              shade(k.top, 0.12f));
            }
            break;
        case Outfit::Jersey:
            shorts(k.bottom, 8);
            outlinedPolygon(c, chest, rim, k.top);
            c.drawLine(b.x(-10), b.y(31), b.x(-8), b.y(53), b.u * 1.2f, kWhite);
            c.drawLine(b.x(10), b.y(31), b.x(8), b.y(53), b.u * 1.2f, kWhite);
            if (view == View::Front) {
                c.fillEllipse(b.x(0), b.y(40), 3 * b.u, 3 * b.u, kWhite);
            }
            break;
        case Outfit::Tee:
            shorts(k.bottom, 11);
            outlinedPolygon(
                c,
                {{b.x(-11), b.y(29)}, {b.x(11), b.y(29)}, {b.x(10), b.y(54)}, {b.x(-10), b.y(54)}},
                rim, k.top);
            if (view == View::Front) {
                c.fillPolygon(starShape(b.x(0), b.y(40), 4 * b.u, 1.8f * b.u, 5), kWhite);
            }
            break;
        case Outfit::Yukata: {
            outlinedPolygon(c,
                            {{b.x(-10.5f), b.y(29)},
                             {b.x(10.5f), b.y(29)},
                             {b.x(11), b.y(92)},
                             {b.x(-11), b.y(92)}},
                            rim, k.top);
            // Its pattern: pale flowers.
            for (int i = 0; i < 9; ++i) {
                // The columns go through -7, -2 and 3 in turn while the rows step down from 58 to
                // 88.4, so the flowers run in slanting lines. With a radius of 2.2 they stay
                // inside the robe, which ends at 92.
                const float px = -7 + static_cast<float>((i * 5) % 15);
                const float py = 58 + static_cast<float>(i) * 3.8f;
                c.fillPolygon(starShape(b.x(px), b.y(py), 2.2f * b.u, 1.0f * b.u, 5),
                              {250, 200, 220, 255});
            }
            if (view == View::Front) {
                c.fillPolygon({{b.x(-5), b.y(29)}, {b.x(5), b.y(29)}, {b.x(0), b.y(40)}}, k.skin);
                c.drawLine(b.x(-5), b.y(29), b.x(2), b.y(45), b.u, kWhite);
            }
            // The sash comes after the collar because the collar's white line runs down to 45, and
            // its end has to disappear under the sash, which starts at 44.
            rect(c, b.x(-10.5f), b.y(44), 21 * b.u, 7 * b.u, k.bottom);
            if (view == View::Back) {
                outlinedEllipse(c, b.x(0), b.y(47.5f), 8 * b.u, 4.5f * b.u, rim, k.bottom);
            }
            break;
        }
        case Outfit::Shirt:
            // This hip piece joins the two separate trouser legs, which start at 55, into one
            // garment. The shirt then covers it down to 56.
            outlinedPolygon(
                c,
                {{b.x(-10), b.y(54)}, {b.x(10), b.y(54)}, {b.x(10), b.y(60)}, {b.x(-10), b.y(60)}},
                rim, k.bottom);
            outlinedPolygon(c,
                            {{b.x(-11.5f), b.y(29)},
                             {b.x(11.5f), b.y(29)},
                             {b.x(10), b.y(56)},
                             {b.x(-10), b.y(56)}},
                            rim, k.top);
            if (view == View::Front) {
                c.drawLine(b.x(0), b.y(31), b.x(0), b.y(56), b.u * 0.4f, {200, 200, 210, 255});
            }
            break;
    }
}

// Draws each arm as a straight line from shoulder to hand. Pose 1 lifts the arm on the right side
// of the picture until the hand is level with the middle of the head, and any other pose leaves
// both hanging. person() calls this before torso(), so the clothes cover the shoulder ends.
void arms(Canvas& c, const Look& k, const Body& b, int pose) {
    const float armW = 4 * b.u;
    const bool longSleeve = k.outfit == Outfit::Cardigan || k.outfit == Outfit::Hoodie ||
                            k.outfit == Outfit::Yukata || k.outfit == Outfit::Jersey;
    const bool sleeveless =
        k.outfit == Outfit::TankShorts || k.outfit == Outfit::Swimsuit || k.outfit == Outfit::Dress;
    for (float s : {-1.0f, 1.0f}) {
        const PointF shoulder{b.x(s * 10.5f), b.y(31)};
        PointF hand{b.x(s * 14.5f), b.y(56)};
        if (pose == 1 && s > 0) {
            hand = {b.x(20), b.y(14)};
        }
        const Rgba sleeve = longSleeve ? k.top : sleeveless ? k.skin : k.top;
        c.drawLine(shoulder.x, shoulder.y, hand.x, hand.y, armW + b.u, shade(k.skin, 0.4f));
        c.drawLine(shoulder.x, shoulder.y, hand.x, hand.y, armW, k.skin);
        // The part of the arm that the sleeve covers, counted from the shoulder. A long sleeve
        // leaves the wrist bare, and 0 draws none. For a hanging arm from (10.5, 31) to (14.5,
        // 56), a short sleeve of 0.35 ends at (11.9, 39.75).
        const float reach = longSleeve ? 0.85f : sleeveless ? 0.0f : 0.35f;
        if (reach > 0) {
            c.drawLine(shoulder.x, shoulder.y, shoulder.x + (hand.x - shoulder.x) * reach,
                       shoulder.y + (hand.y - shoulder.y) * reach, armW + b.u * 0.8f, sleeve);
        }
        c.fillEllipse(hand.x, hand.y, 2.6f * b.u, 2.6f * b.u, k.skin);
    }
}

void face(Canvas& c, const Look& k, const Body& b, Face expression) {
    // The eyes are a darker shade of the hair, so a new hair colour changes them as well.
    const Rgba eye = shade(k.hairColour, 0.55f);
    const float line = std::max(1.5f, b.u * 0.55f);
    for (float s : {-1.0f, 1.0f}) {
        if (expression == Face::Smile) {
            // The upper half of an ellipse makes a closed, laughing eye, so a smiling face has no
            // pupils or highlights.
            arc(c, b.x(s * 4.6f), b.y(16.2f), 2.2f * b.u, 1.7f * b.u, kPi, 2 * kPi, line * 1.3f,
                eye);
        } else {
            const float open = expression == Face::Surprised ? 1.25f : 1.0f;
            c.fillEllipse(b.x(s * 4.6f), b.y(15.6f), 1.8f * b.u * open, 2.5f * b.u * open, eye);
            c.fillEllipse(b.x(s * 4.6f - 0.6f), b.y(14.7f), 0.7f * b.u, 0.8f * b.u, kWhite);
        }
        if (expression == Face::Sad) {
            // The inner end lies one unit higher than the outer one, 11.6 against 12.6, which
            // slants the brows into a worried look.
            c.drawLine(b.x(s * 2.6f), b.y(11.6f), b.x(s * 6.6f), b.y(12.6f), line, eye);
        }
        c.fillEllipse(b.x(s * 7.2f), b.y(19), 2.2f * b.u, 1.2f * b.u, {255, 130, 150, 110});
    }
    const Rgba mouth{180, 70, 80, 255};
    switch (expression) {
        case Face::Neutral:
        case Face::Smile:
            // From 0.15 to 0.85 of kPi the arc follows the lower half of the ellipse, so the
            // corners of the mouth turn up. The sad mouth takes 1.15 to 1.85, the upper half, and
            // its corners turn down.
            arc(c, b.x(0), b.y(19.6f), 2.2f * b.u, 1.6f * b.u, 0.15f * kPi, 0.85f * kPi, line,
                mouth);
            break;
        case Face::Sad:
            arc(c, b.x(0), b.y(22.2f), 2.0f * b.u, 1.3f * b.u, 1.15f * kPi, 1.85f * kPi, line,
                mouth);
            break;
        case Face::Surprised:
            c.fillEllipse(b.x(0), b.y(21), 1.4f * b.u, 1.8f * b.u, mouth);
            break;
    }
    if (k.extra == Extra::Glasses) {
        for (float s : {-1.0f, 1.0f}) {
            c.strokeEllipse(b.x(s * 4.6f), b.y(15.8f), 3.3f * b.u, 3.0f * b.u, line, k.extraColour);
        }
        c.drawLine(b.x(-1.3f), b.y(15.5f), b.x(1.3f), b.y(15.5f), line, k.extraColour);
    }
}

// Builds the head in layers: neck, skin, then either hair over everything or the face with bangs
// on top, and last the braids and the extra. paint() also calls it alone to lay a new expression
// over a girl already drawn, so the result depends only on the Look and the Body it is given.
void head(Canvas& c, const Look& k, const Body& b, View view, Face expression) {
    const float rim = std::max(1.0f, b.u * 0.5f);
    const Rgba hc = k.hairColour;
    // Neck, then the head.
    rect(c, b.x(-2.2f), b.y(23), 4.4f * b.u, 7 * b.u, shade(k.skin, 0.08f));
    outlinedEllipse(c, b.x(0), b.y(14), 11 * b.u, 12 * b.u, rim, k.skin);
    if (view == View::Back) {
        // From behind: hair over the whole head, a parting and the nape.
        outlinedEllipse(c, b.x(0), b.y(13.4f), 11.8f * b.u, 12.6f * b.u, rim, hc);
        c.drawLine(b.x(0), b.y(1.5f), b.x(0), b.y(9), b.u * 0.6f, shade(hc, 0.3f));
        for (float s : {-1.0f, 1.0f}) {
            arc(c, b.x(s * 4), b.y(6), 6 * b.u, 14 * b.u, s > 0 ? 0.55f * kPi : 0.45f * kPi,
                s > 0 ? 0.75f * kPi : 0.25f * kPi, b.u * 0.5f, tint(hc, 0.2f));
        }
        if (k.hair == Hair::Short || k.hair == Hair::Bob) {
            rect(c, b.x(-5), b.y(22), 10 * b.u, 2 * b.u, shade(k.skin, 0.1f));
        }
    } else {
        face(c, k, b, expression);
        // Bangs: a cap of hair over the forehead, with a few locks down.
        std::vector<PointF> bangs;
        // Seventeen points over the upper half of an ellipse form the crown, from -11.6 on the
        // left across to 11.6 on the right, with the top at 14 - 12.6 = 1.4.
        for (int i = 0; i <= 16; ++i) {
            const float a = kPi + kPi * static_cast<float>(i) / 16;
            bangs.push_back({b.x(11.6f * std::cos(a)), b.y(14 + 12.6f * std::sin(a))});
        }
        // From here the outline returns from right to left in a zigzag, and this order keeps the
        // polygon from crossing itself. The inner locks stop at 12.5, just above the tops of
        // ordinary eyes at 13.1.
        bangs.push_back({b.x(11.6f), b.y(16)});
        bangs.push_back({b.x(8), b.y(10)});
        bangs.push_back({b.x(5), b.y(12.5f)});
        bangs.push_back({b.x(1.5f), b.y(9.5f)});
        bangs.push_back({b.x(-2), b.y(12.5f)});
        bangs.push_back({b.x(-5.5f), b.y(9.5f)});
        bangs.push_back({b.x(-8.5f), b.y(12.5f)});
        bangs.push_back({b.x(-11.6f), b.y(17)});
        c.fillPolygon(bangs, hc);
        arc(c, b.x(-1), b.y(14), 9 * b.u, 10 * b.u, 1.2f * kPi, 1.45f * kPi, b.u * 0.9f,
            tint(hc, 0.3f));
        if (k.hair == Hair::Long || k.hair == Hair::Braids) {
            // Locks down the sides of the face.
            for (float s : {-1.0f, 1.0f}) {
                c.fillPolygon({{b.x(s * 11.6f), b.y(12)},
                               {b.x(s * 8.5f), b.y(14)},
                               {b.x(s * 10.5f), b.y(28)},
                               {b.x(s * 13), b.y(26)}},
                              hc);
            }
        }
    }
    if (k.hair == Hair::Braids) {
        for (float s : {-1.0f, 1.0f}) {
            // The beads are 5.2 units tall but only 4.2 apart, so they overlap and read as one
            // plait. The last is centred at 40.8 and ends at 43.4, which leaves room for the tie
            // at 45.
            for (int i = 0; i < 5; ++i) {
                outlinedEllipse(c, b.x(s * 11.5f), b.y(24 + 4.2f * static_cast<float>(i)),
                                2.3f * b.u, 2.6f * b.u, rim * 0.6f, hc);
            }
            c.fillEllipse(b.x(s * 11.5f), b.y(45), 1.6f * b.u, 1.2f * b.u, {220, 80, 90, 255});
        }
    }
    // Drawn last so that it lies over the bangs. From behind, the loose hair that person() adds
    // afterwards can still cover part of it.
    switch (k.extra) {
        case Extra::Ribbon:
            for (float s : {-1.0f, 1.0f}) {
                c.fillPolygon(
                    {{b.x(8), b.y(3)}, {b.x(8 + s * 6), b.y(-1)}, {b.x(8 + s * 6), b.y(7)}},
                    k.extraColour);
            }
            c.fillEllipse(b.x(8), b.y(3), 1.6f * b.u, 1.6f * b.u, shade(k.extraColour, 0.2f));
            break;
        case Extra::Cap:
            outlinedEllipse(c, b.x(0), b.y(5), 12 * b.u, 6.5f * b.u, rim, k.extraColour);
            rect(c, b.x(-12.5f), b.y(5), 25 * b.u, 4 * b.u, k.extraColour);
            if (view == View::Front) {
                outlinedEllipse(c, b.x(3), b.y(9), 12 * b.u, 2.2f * b.u, rim,
                                shade(k.extraColour, 0.15f));
            }
            break;
        case Extra::Headphones:
            arc(c, b.x(0), b.y(14), 12.5f * b.u, 13.5f * b.u, kPi, 2 * kPi, 1.6f * b.u,
                {50, 50, 60, 255});
            for (float s : {-1.0f, 1.0f}) {
                outlinedEllipse(c, b.x(s * 12), b.y(16), 2.8f * b.u, 4 * b.u, rim, k.extraColour);
            }
            break;
        case Extra::Earrings:
            if (view == View::Front) {
                for (float s : {-1.0f, 1.0f}) {
                    c.fillEllipse(b.x(s * 11), b.y(22), 1.4f * b.u, 1.4f * b.u, k.extraColour);
                    c.fillEllipse(b.x(s * 11), b.y(25), 1.8f * b.u, 2.2f * b.u, k.extraColour);
                }
            }
            break;
        case Extra::Flower:
            c.fillPolygon(starShape(b.x(9), b.y(4), 4.2f * b.u, 2.4f * b.u, 5), k.extraColour);
            c.fillEllipse(b.x(9), b.y(4), 1.4f * b.u, 1.4f * b.u, {255, 220, 90, 255});
            break;
        case Extra::Star:
            c.fillPolygon(starShape(b.x(-8), b.y(3), 4.5f * b.u, 2 * b.u, 5), k.extraColour);
            c.fillPolygon(starShape(b.x(8), b.y(3), 4.5f * b.u, 2 * b.u, 5), k.extraColour);
            break;
        case Extra::Headband:
            arc(c, b.x(0), b.y(14), 11.6f * b.u, 12.4f * b.u, 1.05f * kPi, 1.95f * kPi, 1.6f * b.u,
                k.extraColour);
            break;
        case Extra::Glasses:
        case Extra::None:
            break;
    }
}

// The order of the calls makes the depth: from the front the loose hair goes down first, the
// clothes cover the tops of the arms and legs, and the head covers the neckline. From behind the
// loose hair comes last and falls over the back. `top` is not a hard limit, as a bun with its rim
// reaches about five units above it.
void person(Canvas& c, const Look& k, float cx, float top, float height, View view, int pose,
            Face expression = Face::Neutral) {
    const Body b{cx, top, height / 100.0f};
    if (view == View::Front) {
        hairBehind(c, k, b, view);
    }
    legs(c, k, b);
    arms(c, k, b, pose);
    torso(c, k, b, view);
    head(c, k, b, view, expression);
    if (view == View::Back) {
        hairBehind(c, k, b, view);
    }
}

// ---- The places ----

struct Sky {
    Rgba top, bottom;
};

// Only the day uses the area's colour: half mixed with blue at the top and made paler towards the
// horizon. Evening and night look the same over every place.
Sky skyOf(Time time, Rgba day) {
    switch (time) {
        case Time::Day:
            return {mix(day, {70, 150, 230, 255}, 0.5f), tint(day, 0.6f)};
        case Time::Evening:
            return {{96, 86, 170, 255}, {252, 168, 110, 255}};
        case Time::Night:
            return {{14, 18, 52, 255}, {52, 44, 104, 255}};
    }
    // Reached only by a value outside the enum, since each of its cases returns.
    return {day, day};
}

// Draws three clouds of four ovals. The ovals stand one radius apart, so they overlap, and every
// second one is raised to make the top bumpy. One noise value gives both the place across and a
// drop of up to 59 * scale below y. Callers pass width / 768 as the scale, so clouds keep their
// proportion on other canvas sizes.
void clouds(Canvas& c, float y, float scale, Rgba colour, uint32_t seed) {
    const float w = static_cast<float>(c.width());
    for (int i = 0; i < 3; ++i) {
        const uint32_t n = noise(seed + static_cast<uint32_t>(i) * 77);
        const float x = static_cast<float>(n % 1000) / 1000.0f * w;
        const float cy = y + static_cast<float>((n >> 10) % 60) * scale;
        for (int p = 0; p < 4; ++p) {
            c.fillEllipse(x + (static_cast<float>(p) - 1.5f) * 34 * scale,
                          cy - (p % 2 == 0 ? 0 : 14 * scale), 34 * scale, 24 * scale, colour);
        }
    }
}

// Sixteen rays, 22.5 degrees apart, start at a quarter of the radius so that the middle stays
// open. For r = 100 they run from 25 to 100, are 3.5 pixels thick and end in beads of radius 4.
// Small bursts keep a thickness of 2.
void fireworks(Canvas& c, float cx, float cy, float r, Rgba colour) {
    for (int i = 0; i < 16; ++i) {
        const float a = static_cast<float>(i) * 2 * kPi / 16;
        c.drawLine(cx + std::cos(a) * r * 0.25f, cy + std::sin(a) * r * 0.25f, cx + std::cos(a) * r,
                   cy + std::sin(a) * r, std::max(2.0f, r * 0.035f), alpha(colour, 230));
        c.fillEllipse(cx + std::cos(a) * r, cy + std::sin(a) * r, r * 0.04f, r * 0.04f,
                      tint(colour, 0.5f));
    }
}

// Adds what stands in the sky at any of the three times, over the gradient that drawPlace() has
// laid: clouds by day, a low sun with clouds in the evening, stars and a moon at night. Day and
// evening return early, so withFireworks counts only at night.
void nightSky(Canvas& c, Time time, uint32_t seed, bool withFireworks) {
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    if (time == Time::Day) {
        clouds(c, h * 0.12f, w / 768, {255, 255, 255, 220}, seed);
        return;
    }
    if (time == Time::Evening) {
        c.fillEllipse(w * 0.78f, h * 0.36f, w * 0.08f, w * 0.08f, {255, 214, 150, 255});
        clouds(c, h * 0.1f, w / 768, {250, 190, 170, 160}, seed);
        return;
    }
    for (int i = 0; i < 24; ++i) {
        // Neighbouring areas have seeds 31 apart and only 24 stars are drawn, so no two areas
        // share a star's seed. The second coordinate is then limited to the upper 45 percent of
        // the canvas.
        const uint32_t n = noise(seed * 31 + static_cast<uint32_t>(i));
        c.fillEllipse(static_cast<float>(n % 997) / 997 * w,
                      static_cast<float>((n >> 12) % 997) / 997 * h * 0.45f, 1.6f, 1.6f,
                      {255, 255, 230, 200});
    }
    c.fillEllipse(w * 0.82f, h * 0.1f, w * 0.05f, w * 0.05f, {250, 244, 210, 255});
    if (withFireworks) {
        fireworks(c, w * 0.28f, h * 0.2f, w * 0.17f, {255, 120, 160, 255});
        fireworks(c, w * 0.66f, h * 0.28f, w * 0.12f, {120, 220, 255, 255});
        fireworks(c, w * 0.5f, h * 0.12f, w * 0.08f, {255, 220, 100, 255});
    }
}

// Evening and night darken a day colour.
Rgba lit(Rgba c, Time time) {
    // Evening mixes in 30 percent of a dusky red and night 55 percent of a dark blue. Colours that
    // scenes use without this function, such as lit windows and lanterns, stay bright beside the
    // darkened ones and so seem to glow.
    return time == Time::Day       ? c
           : time == Time::Evening ? mix(c, {120, 70, 90, 255}, 0.3f)
                                   : mix(c, {20, 22, 60, 255}, 0.55f);
}

// Covers a wall with windows a quarter of its width apart, but at least 6 pixels. A wall 80 wide
// gets a step of 20 and four columns, starting at 6, 26, 46 and 66. The loop limits drop a window
// that would not fit whole.
void windowLights(Canvas& c, float x, float y, float w, float h, Time time, uint32_t seed) {
    const float cell = std::max(6.0f, w / 4);
    for (float wy = y + cell * 0.4f; wy + cell * 0.6f < y + h; wy += cell) {
        for (float wx = x + cell * 0.3f; wx + cell * 0.5f < x + w; wx += cell) {
            // After dark about two windows in three are lit. By day the first condition is already
            // false, so noise() is not called and the seed does not matter.
            const bool on = time != Time::Day && noise(seed++) % 3 != 0;
            rect(c, wx, wy, cell * 0.45f, cell * 0.5f,
                 on ? Rgba{255, 222, 140, 255} : lit({170, 200, 230, 255}, time));
        }
    }
}

// Painted from far to near: the station and its tower, the shops at the sides, then the street.
// Everything stands on `ground`, at 66 percent of the height, where the street begins.
void stationStreet(Canvas& c, Time time) {
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    const float ground = h * 0.66f;
    // The station at the end of the street, its clock on a tower.
    rect(c, w * 0.3f, ground - h * 0.2f, w * 0.4f, h * 0.2f, lit({226, 204, 176, 255}, time));
    c.fillPolygon({{w * 0.26f, ground - h * 0.2f},
                   {w * 0.5f, ground - h * 0.27f},
                   {w * 0.74f, ground - h * 0.2f}},
                  lit({170, 74, 62, 255}, time));
    rect(c, w * 0.45f, ground - h * 0.38f, w * 0.1f, h * 0.14f, lit({226, 204, 176, 255}, time));
    c.fillPolygon({{w * 0.43f, ground - h * 0.38f},
                   {w * 0.5f, ground - h * 0.43f},
                   {w * 0.57f, ground - h * 0.38f}},
                  lit({170, 74, 62, 255}, time));
    const float clockR = w * 0.035f;
    c.fillEllipse(w * 0.5f, ground - h * 0.33f, clockR + 3, clockR + 3, kInk);
    c.fillEllipse(w * 0.5f, ground - h * 0.33f, clockR, clockR, {252, 250, 240, 255});
    // The long hand points straight up and the shorter one to the right, so the clock shows three.
    c.drawLine(w * 0.5f, ground - h * 0.33f, w * 0.5f, ground - h * 0.33f - clockR * 0.75f, 3,
               kInk);
    c.drawLine(w * 0.5f, ground - h * 0.33f, w * 0.5f + clockR * 0.55f, ground - h * 0.33f, 3,
               kInk);
    for (int i = 0; i < 3; ++i) {
        rect(c, w * (0.36f + 0.1f * static_cast<float>(i)), ground - h * 0.12f, w * 0.07f,
             h * 0.12f, time == Time::Day ? Rgba{120, 150, 180, 255} : Rgba{255, 220, 140, 255});
    }
    // Shops along both sides, each with a striped awning.
    const Rgba fronts[] = {
        {244, 196, 160, 255}, {190, 214, 232, 255}, {246, 230, 160, 255}, {214, 190, 226, 255}};
    const Rgba awnings[] = {
        {226, 70, 70, 255}, {60, 140, 200, 255}, {60, 170, 110, 255}, {240, 150, 40, 255}};
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < 2; ++i) {
            // Two shops of this width fill each side, counted inwards from its own edge, so they
            // end at 0.3 and 0.7 of the canvas, exactly where the station's front begins and ends.
            // Their heights alternate between 0.30 and 0.34 of h, and k, from 0 to 3, gives each
            // shop its own front and awning colour.
            const float sw = w * 0.15f;
            const float x =
                side == 0 ? static_cast<float>(i) * sw : w - static_cast<float>(i + 1) * sw;
            const float sh = h * (0.3f + 0.04f * static_cast<float>((i + side) % 2));
            const int k = side * 2 + i;
            rect(c, x, ground - sh, sw, sh, lit(fronts[k], time));
            rect(c, x, ground - sh, sw, h * 0.02f, lit(shade(fronts[k], 0.3f), time));
            windowLights(c, x + sw * 0.1f, ground - sh + h * 0.03f, sw * 0.8f, sh * 0.45f, time,
                         static_cast<uint32_t>(k * 13));
            const float ay = ground - sh * 0.42f;
            for (int s = 0; s < 5; ++s) {
                c.fillPolygon(
                    {{x + sw * static_cast<float>(s) / 5, ay},
                     {x + sw * static_cast<float>(s + 1) / 5, ay},
                     {x + sw * static_cast<float>(s + 1) / 5 + sw * 0.02f, ay + h * 0.05f},
                     {x + sw * static_cast<float>(s) / 5 + sw * 0.02f, ay + h * 0.05f}},
                    lit(s % 2 ? kWhite : awnings[k], time));
            }
            // The glass ends exactly on the ground: the awning hangs at sh * 0.42 above it and the
            // glass starts h * 0.07 lower. In a shop 0.3h tall that leaves 0.126h - 0.07h =
            // 0.056h.
            rect(c, x + sw * 0.12f, ay + h * 0.07f, sw * 0.76f, sh * 0.42f - h * 0.07f,
                 time == Time::Day ? Rgba{200, 226, 240, 255} : Rgba{255, 226, 160, 255});
        }
    }
    // The street with its crossing.
    c.fillPolygon({{0, ground}, {w, ground}, {w, h}, {0, h}}, lit({176, 172, 168, 255}, time));
    for (int i = 0; i < 6; ++i) {
        const float x0 = w * (0.12f + 0.14f * static_cast<float>(i));
        c.fillPolygon({{x0, ground + h * 0.1f},
                       {x0 + w * 0.08f, ground + h * 0.1f},
                       {x0 + w * 0.1f, ground + h * 0.16f},
                       {x0 + w * 0.01f, ground + h * 0.16f}},
                      lit({240, 240, 236, 255}, time));
    }
}

// The horizon lies at 46 percent of the height and the sand begins at 64 percent. The sand is
// painted after the sea and its waves and rises slightly in the middle, so it covers the lower
// edge of the water with a soft curve.
void beach(Canvas& c, Time time) {
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    const float sea = h * 0.46f, sand = h * 0.64f;
    c.fillPolygon({{w * 0.62f, sea}, {w * 0.74f, sea - h * 0.05f}, {w * 0.86f, sea}},
                  lit({90, 150, 110, 255}, time));
    gradientRect(c, 0, sea, w, sand - sea, lit({40, 110, 190, 255}, time),
                 lit({90, 200, 220, 255}, time));
    for (int i = 0; i < 5; ++i) {
        const float y = sea + (sand - sea) * (0.2f + 0.17f * static_cast<float>(i));
        // Odd rows start 60 pixels further right, half the spacing of 120, so the crests of
        // neighbouring rows do not line up.
        for (float x = static_cast<float>(i % 2) * 60; x < w; x += 120) {
            arc(c, x + 30, y, 28, 8, kPi, 2 * kPi, 3, {255, 255, 255, 150});
        }
    }
    c.fillPolygon({{0, sand}, {w * 0.5f, sand - h * 0.015f}, {w, sand}, {w, h}, {0, h}},
                  lit({244, 222, 170, 255}, time));
    rect(c, 0, sand - 4, w, 8, {255, 255, 255, 170});
    // A parasol and a beach ball.
    const float px = w * 0.28f, py = sand + h * 0.05f;
    c.drawLine(px, py, px + w * 0.02f, py + h * 0.2f, std::max(3.0f, w * 0.008f),
               lit({240, 240, 236, 255}, time));
    for (int s = 0; s < 6; ++s) {
        // Six wedges meet at the top of the pole and fan out over the upper half of an ellipse,
        // alternating red and white. The ellipse is about twice as wide as it is high, 0.17w
        // against 0.08w, which flattens the parasol.
        const float a0 = kPi + kPi * static_cast<float>(s) / 6, a1 = kPi + kPi * (s + 1) / 6.0f;
        c.fillPolygon({{px, py},
                       {px + std::cos(a0) * w * 0.17f, py + std::sin(a0) * w * 0.08f},
                       {px + std::cos(a1) * w * 0.17f, py + std::sin(a1) * w * 0.08f}},
                      lit(s % 2 ? kWhite : Rgba{230, 70, 80, 255}, time));
    }
    const float bx = w * 0.7f, by = sand + h * 0.2f, br = w * 0.05f;
    c.fillEllipse(bx, by, br, br, lit({250, 250, 250, 255}, time));
    c.fillPolygon({{bx, by}, {bx - br, by}, {bx - br * 0.7f, by - br * 0.7f}, {bx, by - br}},
                  lit({60, 140, 220, 255}, time));
    c.fillPolygon({{bx, by}, {bx + br, by}, {bx + br * 0.7f, by + br * 0.7f}, {bx, by + br}},
                  lit({240, 200, 60, 255}, time));
}

void library(Canvas& c, Time time) {
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    // The walls hide the sky that drawPlace() laid on the whole canvas. What is seen through the
    // window is therefore painted again, with skyOf() and a blue of its own.
    c.verticalGradient(lit({236, 224, 198, 255}, time), lit({214, 196, 164, 255}, time));
    // A tall window at the back.
    const float wx = w * 0.4f, wy = h * 0.08f;
    rect(c, wx - 8, wy - 8, w * 0.2f + 16, h * 0.26f + 16, lit({150, 104, 70, 255}, time));
    gradientRect(c, wx, wy, w * 0.2f, h * 0.26f, skyOf(time, {150, 200, 240, 255}).top,
                 skyOf(time, {150, 200, 240, 255}).bottom);
    rect(c, wx + w * 0.1f - 3, wy, 6, h * 0.26f, lit({150, 104, 70, 255}, time));
    // Shelves of books.
    const Rgba spines[] = {{180, 60, 60, 255},  {60, 100, 160, 255}, {70, 140, 90, 255},
                           {220, 170, 60, 255}, {120, 80, 140, 255}, {200, 120, 70, 255}};
    // One seed runs on through both shelves and all their rows, so the rows differ from each other
    // while the library looks the same in each picture of one size.
    uint32_t seed = 5;
    for (float sx : {0.02f, 0.64f}) {
        const float x0 = w * sx, sw = w * 0.34f;
        rect(c, x0, h * 0.06f, sw, h * 0.64f, lit({130, 86, 56, 255}, time));
        for (int row = 0; row < 5; ++row) {
            const float top = h * (0.08f + 0.125f * static_cast<float>(row));
            const float rowH = h * 0.105f;
            rect(c, x0 + 8, top, sw - 16, rowH, lit({86, 56, 38, 255}, time));
            float x = x0 + 10;
            while (x < x0 + sw - 20) {
                // Separate parts of one noise value choose the width, the height and the colour. A
                // book takes 0.018 to 0.033 of the canvas width, so x moves on each time and the
                // loop ends. The % 6 has to match the number of colours in `spines`.
                const uint32_t n = noise(seed++);
                const float bw = w * (0.018f + static_cast<float>(n % 10) / 600);
                const float bh = rowH * (0.7f + static_cast<float>((n >> 8) % 25) / 100);
                // Measured up from the bottom of the row, so that books of different heights stand
                // on the same board. The two pixels taken from the width leave a dark gap between
                // neighbours.
                rect(c, x, top + rowH - bh, bw - 2, bh, lit(spines[(n >> 16) % 6], time));
                x += bw;
            }
        }
    }
    // The reading table and the wooden floor.
    gradientRect(c, 0, h * 0.7f, w, h * 0.3f, lit({190, 140, 96, 255}, time),
                 lit({160, 110, 74, 255}, time));
    for (int i = 1; i < 6; ++i) {
        rect(c, 0, h * (0.7f + 0.05f * static_cast<float>(i)), w, 2, lit({140, 96, 64, 255}, time));
    }
    roundRect(c, w * 0.3f, h * 0.66f, w * 0.4f, h * 0.05f, 8, lit({120, 76, 48, 255}, time));
    rect(c, w * 0.33f, h * 0.7f, w * 0.03f, h * 0.12f, lit({100, 64, 40, 255}, time));
    rect(c, w * 0.64f, h * 0.7f, w * 0.03f, h * 0.12f, lit({100, 64, 40, 255}, time));
    roundRect(c, w * 0.42f, h * 0.645f, w * 0.1f, h * 0.02f, 3, lit({60, 100, 160, 255}, time));
}

// The fence stands on the deck line at 45 percent of the height, a paved strip of 0.06h follows,
// and the water fills the rest. The diving tower comes after the water so that it stands in front
// of everything.
void pool(Canvas& c, Time time) {
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    const float deck = h * 0.45f;
    // A fence, the diving tower and the water with its lane ropes.
    for (float x = 0; x < w; x += w / 24) {
        rect(c, x, deck - h * 0.08f, 3, h * 0.08f, lit({120, 150, 140, 255}, time));
    }
    rect(c, 0, deck - h * 0.08f, w, 3, lit({120, 150, 140, 255}, time));
    rect(c, 0, deck, w, h * 0.06f, lit({236, 236, 230, 255}, time));
    gradientRect(c, 0, deck + h * 0.06f, w, h * 0.94f - deck, lit({70, 190, 230, 255}, time),
                 lit({30, 120, 200, 255}, time));
    for (int lane = 1; lane < 5; ++lane) {
        // Four ropes split the water into five equal lanes. On a canvas 1000 high the water runs
        // from 510 to 1000 and the ropes lie at 608, 706, 804 and 902.
        const float y = deck + h * 0.06f + (h * 0.94f - deck) * static_cast<float>(lane) / 5;
        for (float x = 0; x < w; x += 24) {
            c.fillEllipse(x, y, 9, 5,
                          lit(lane % 2 ? Rgba{240, 70, 70, 255} : Rgba{250, 250, 250, 255}, time));
        }
    }
    const float tx = w * 0.12f;
    const Rgba steel = lit({230, 232, 236, 255}, time);
    rect(c, tx, h * 0.1f, w * 0.03f, deck - h * 0.1f + h * 0.06f, steel);
    rect(c, tx + w * 0.16f, h * 0.1f, w * 0.03f, deck - h * 0.1f + h * 0.06f, steel);
    for (float y : {0.1f, 0.22f, 0.34f}) {
        // The platforms start a little left of the first post and are 0.32w long, so they jut out
        // 0.11w past the second post, over the water.
        rect(c, tx - w * 0.02f, h * y, w * 0.32f, h * 0.02f, lit({60, 120, 200, 255}, time));
    }
    for (float y = h * 0.12f; y < deck; y += h * 0.03f) {
        rect(c, tx + w * 0.03f, y, w * 0.13f, 3, steel);
    }
    for (int i = 0; i < 6; ++i) {
        arc(c, w * (0.45f + 0.09f * static_cast<float>(i)), deck + h * 0.12f, 24, 7, 0, kPi, 3,
            {255, 255, 255, 140});
    }
}

// The room looks the same at any time of day: `time` is ignored and the colours do not go through
// lit(). The parameter stays so that drawPlace() can call all its scenes alike.
void arcade(Canvas& c, Time time) {
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    (void)time;
    c.verticalGradient({34, 20, 60, 255}, {70, 30, 90, 255});
    // Neon signs, the cabinets and a chequered floor.
    const Rgba neon[] = {{255, 80, 200, 255}, {80, 230, 255, 255}, {255, 230, 80, 255}};
    c.strokeRoundRect(static_cast<int>(w * 0.14f), static_cast<int>(h * 0.06f),
                      static_cast<int>(w * 0.72f), static_cast<int>(h * 0.1f), 30, 8, neon[0]);
    c.fillPolygon(starShape(w * 0.3f, h * 0.11f, h * 0.035f, h * 0.015f, 5), neon[2]);
    c.fillPolygon(starShape(w * 0.7f, h * 0.11f, h * 0.035f, h * 0.015f, 5), neon[1]);
    c.strokeEllipse(w * 0.5f, h * 0.11f, h * 0.03f, h * 0.03f, 5, neon[1]);
    for (int i = 0; i < 4; ++i) {
        const float x = w * (0.04f + 0.245f * static_cast<float>(i));
        const float cw = w * 0.2f, top = h * 0.26f;
        roundRect(c, x, top, cw, h * 0.46f, 16, {40, 40, 70, 255});
        roundRect(c, x + cw * 0.1f, top + h * 0.04f, cw * 0.8f, h * 0.12f, 8, neon[i % 3]);
        rect(c, x + cw * 0.18f, top + h * 0.07f, cw * 0.64f, h * 0.06f, {20, 24, 50, 255});
        // The figure on the screen takes the next neon colour after the panel's, so the two differ
        // on each cabinet: the third has a yellow panel and a pink figure.
        c.fillPolygon(starShape(x + cw * 0.5f, top + h * 0.1f, cw * 0.12f, cw * 0.05f, 4),
                      tint(neon[(i + 1) % 3], 0.3f));
        rect(c, x, top + h * 0.2f, cw, h * 0.05f, {90, 80, 130, 255});
        c.fillEllipse(x + cw * 0.3f, top + h * 0.22f, cw * 0.07f, cw * 0.07f, {240, 60, 60, 255});
        c.fillEllipse(x + cw * 0.65f, top + h * 0.225f, cw * 0.05f, cw * 0.05f, neon[1]);
    }
    const float floorY = h * 0.72f;
    const float cell = w / 10;
    // Rows are added until they reach the bottom edge, whatever the canvas's shape. At 700 by 1000
    // a tile is 70 by 42 and the floor 280 high, so seven rows are drawn and the last one runs
    // over the edge.
    for (int row = 0; row * cell * 0.6f < h - floorY; ++row) {
        for (int col = 0; col < 10; ++col) {
            rect(c, static_cast<float>(col) * cell, floorY + static_cast<float>(row) * cell * 0.6f,
                 cell, cell * 0.6f,
                 (row + col) % 2 ? Rgba{60, 40, 90, 255} : Rgba{90, 60, 120, 255});
        }
    }
}

// The three storeys start at 0.1, 0.3 and 0.5 of the height, and the lowest railing ends just
// above 0.7, where the mirrors begin. Changing the storeys' spacing means moving the mirrors too.
void mall(Canvas& c, Time time) {
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    c.verticalGradient(lit({240, 238, 246, 255}, time), lit({214, 212, 226, 255}, time));
    // A skylight, three floors of shops with railings, an escalator and the mirrors.
    c.fillPolygon({{w * 0.2f, 0}, {w * 0.8f, 0}, {w * 0.7f, h * 0.08f}, {w * 0.3f, h * 0.08f}},
                  skyOf(time, {150, 200, 240, 255}).top);
    const Rgba shops[] = {
        {250, 190, 200, 255}, {190, 220, 250, 255}, {250, 230, 170, 255}, {200, 240, 210, 255}};
    for (int floor = 0; floor < 3; ++floor) {
        const float y = h * (0.1f + 0.2f * static_cast<float>(floor));
        for (int i = 0; i < 4; ++i) {
            const float x = w * (0.02f + 0.245f * static_cast<float>(i));
            // Adding the floor to the index shifts the colours by one shop on each storey, so no
            // shop stands right above another of its own colour.
            rect(c, x, y, w * 0.23f, h * 0.14f, lit(shops[(i + floor) % 4], time));
            rect(c, x + w * 0.02f, y + h * 0.03f, w * 0.19f, h * 0.1f,
                 lit({250, 250, 252, 255}, time));
            rect(c, x, y, w * 0.23f, h * 0.025f, lit(shade(shops[(i + floor) % 4], 0.3f), time));
        }
        rect(c, 0, y + h * 0.145f, w, h * 0.012f, lit({150, 150, 170, 255}, time));
        for (float x = 0; x < w; x += w / 15) {
            rect(c, x, y + h * 0.155f, 2, h * 0.035f, lit({170, 170, 190, 255}, time));
        }
        rect(c, 0, y + h * 0.188f, w, 4, lit({150, 150, 170, 255}, time));
    }
    // The escalator comes after the storeys because it crosses in front of the two lower ones and
    // their railings.
    c.fillPolygon({{w * 0.55f, h * 0.7f},
                   {w * 0.68f, h * 0.7f},
                   {w * 0.98f, h * 0.32f},
                   {w * 0.88f, h * 0.32f}},
                  lit({150, 156, 176, 255}, time));
    for (int i = 0; i < 3; ++i) {
        const float x = w * (0.06f + 0.15f * static_cast<float>(i));
        roundRect(c, x, h * 0.7f, w * 0.11f, h * 0.24f, 30, lit({170, 130, 90, 255}, time));
        // The glass is set a few pixels inside the rounded frame drawn just before it, and the
        // pale slanting line goes on last as a reflection.
        gradientRect(c, x + 6, h * 0.7f + 10, w * 0.11f - 12, h * 0.24f - 16,
                     lit({220, 240, 250, 255}, time), lit({170, 200, 226, 255}, time));
        c.drawLine(x + 14, h * 0.78f, x + w * 0.08f, h * 0.74f, 5, {255, 255, 255, 180});
    }
    rect(c, 0, h * 0.94f, w, h * 0.06f, lit({200, 196, 210, 255}, time));
}

void embankment(Canvas& c, Time time) {
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    // The far bank with its town, the river and a bridge, then the grassy slope and its path.
    for (int i = 0; i < 8; ++i) {
        // Eight blocks stand side by side on the line at 0.42h, four pixels apart, with heights of
        // 0.04h to 0.10h in steps of 0.02h. The far bank starts on that same line.
        const float bw = w / 8, bh = h * (0.04f + 0.02f * static_cast<float>(noise(i + 40) % 4));
        rect(c, static_cast<float>(i) * bw, h * 0.42f - bh, bw - 4, bh,
             lit({150, 160, 180, 255}, time));
    }
    rect(c, 0, h * 0.42f, w, h * 0.04f, lit({110, 170, 100, 255}, time));
    gradientRect(c, 0, h * 0.46f, w, h * 0.12f, lit({90, 160, 210, 255}, time),
                 lit({60, 130, 190, 255}, time));
    const Rgba bridge = lit({200, 80, 70, 255}, time);
    rect(c, w * 0.05f, h * 0.4f, w * 0.9f, h * 0.015f, bridge);
    for (int i = 0; i < 4; ++i) {
        arc(c, w * (0.16f + 0.23f * static_cast<float>(i)), h * 0.47f, w * 0.1f, h * 0.05f, kPi,
            2 * kPi, 5, bridge);
    }
    // The slope fills everything below the river's lower edge, 0.46h + 0.12h = 0.58h, and the path
    // is laid over it afterwards.
    c.fillPolygon({{0, h * 0.58f}, {w, h * 0.58f}, {w, h}, {0, h}}, lit({120, 190, 90, 255}, time));
    c.fillPolygon({{0, h * 0.7f}, {w, h * 0.66f}, {w, h * 0.72f}, {0, h * 0.76f}},
                  lit({220, 200, 160, 255}, time));
    for (int i = 0; i < 30; ++i) {
        const uint32_t n = noise(static_cast<uint32_t>(i) + 900);
        const float x = static_cast<float>(n % 1000) / 1000 * w;
        const float y = h * (0.6f + static_cast<float>((n >> 10) % 40) / 100);
        // Tufts that would land on the path are left out, so fewer than 30 may appear. The path
        // slants between 0.66h and 0.76h, and the test leaves out the whole band instead of
        // following the slant.
        if (y > h * 0.66f && y < h * 0.77f) {
            continue;
        }
        c.drawLine(x, y, x - 4, y - 12, 3, lit({70, 140, 60, 255}, time));
        c.drawLine(x, y, x + 5, y - 10, 3, lit({70, 140, 60, 255}, time));
    }
}

// Walls and furniture keep one set of warm colours at all hours, as if lit by lamps. Only the
// window's sky, the houses behind it and the bulbs follow the time.
void cafe(Canvas& c, Time time) {
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    c.verticalGradient({210, 170, 130, 255}, {170, 124, 88, 255});
    // The big window onto the street, hanging lamps, the counter and a table with two cups.
    const float wx = w * 0.08f, wy = h * 0.12f, ww = w * 0.84f, wh = h * 0.36f;
    rect(c, wx - 10, wy - 10, ww + 20, wh + 20, {110, 70, 46, 255});
    gradientRect(c, wx, wy, ww, wh, skyOf(time, {150, 210, 240, 255}).top,
                 skyOf(time, {150, 210, 240, 255}).bottom);
    for (int i = 0; i < 5; ++i) {
        rect(c, wx + ww * (0.05f + 0.19f * static_cast<float>(i)), wy + wh * 0.55f, ww * 0.15f,
             wh * 0.45f, lit({200, 190, 180, 255}, time));
    }
    // The window bars come after the houses so that they stand in front of the view.
    rect(c, wx + ww / 3 - 4, wy, 8, wh, {110, 70, 46, 255});
    rect(c, wx + ww * 2 / 3 - 4, wy, 8, wh, {110, 70, 46, 255});
    for (float lx : {0.25f, 0.5f, 0.75f}) {
        c.drawLine(w * lx, 0, w * lx, h * 0.06f, 3, {60, 40, 30, 255});
        c.fillPolygon({{w * lx - 26, h * 0.085f}, {w * lx + 26, h * 0.085f}, {w * lx, h * 0.055f}},
                      {60, 110, 80, 255});
        c.fillEllipse(w * lx, h * 0.09f, 10, 8,
                      time == Time::Day ? Rgba{250, 240, 200, 255} : Rgba{255, 220, 120, 255});
    }
    rect(c, 0, h * 0.56f, w, h * 0.44f, {130, 86, 56, 255});
    for (float x = 0; x < w; x += 64) {
        rect(c, x, h * 0.56f, 3, h * 0.44f, {110, 72, 46, 255});
    }
    c.fillEllipse(w * 0.5f, h * 0.7f, w * 0.3f, h * 0.045f, {240, 236, 226, 255});
    rect(c, w * 0.49f, h * 0.72f, w * 0.02f, h * 0.2f, {80, 60, 50, 255});
    for (float cx : {0.4f, 0.6f}) {
        // The cups' places scale with the canvas, but their size is fixed at 40 by 44 pixels, as
        // is that of the lamps. On a much smaller canvas they would look too big for the table.
        roundRect(c, w * cx - 20, h * 0.645f, 40, 44, 8, {250, 250, 250, 255});
        rect(c, w * cx - 16, h * 0.65f, 32, 10, {120, 70, 40, 255});
        c.strokeEllipse(w * cx + 24, h * 0.67f, 9, 11, 4, {250, 250, 250, 255});
    }
}

// Painted from back to front: the trees first, then the steps over the inner edges of the leaves,
// then the gate and the lanterns. The steps begin at 0.36h, which is also where the gate's posts
// end.
void shrine(Canvas& c, Time time) {
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    // Woods on both sides, the long stone steps and the red gate at their top.
    for (int i = 0; i < 14; ++i) {
        const uint32_t n = noise(static_cast<uint32_t>(i) + 300);
        // Trees alternate between the sides, centred at 0.12 and 0.88 of the width, and the noise
        // moves each by up to a tenth of the width.
        const float side = i % 2 ? w * 0.12f : w * 0.88f;
        const float x = side + (static_cast<float>(n % 100) - 50) * w / 500;
        const float y = h * (0.25f + static_cast<float>((n >> 8) % 50) / 100);
        c.fillEllipse(x, y, w * 0.16f, w * 0.14f,
                      lit(i % 3 ? Rgba{50, 120, 70, 255} : Rgba{70, 140, 80, 255}, time));
    }
    c.fillPolygon({{w * 0.4f, h * 0.36f}, {w * 0.6f, h * 0.36f}, {w * 0.9f, h}, {w * 0.1f, h}},
                  lit({190, 186, 176, 255}, time));
    for (int i = 0; i < 16; ++i) {
        const float t = static_cast<float>(i) / 16;
        // Mixing t with its square makes the gaps grow towards the viewer, which gives the stairs
        // their depth: the first gap is about 0.019h and the last about 0.058h. With t alone they
        // would all be equal.
        const float y = h * 0.36f + (h * 0.64f) * t * t * 0.55f + h * 0.64f * t * 0.45f;
        const float half = w * (0.1f + 0.4f * (y - h * 0.36f) / (h * 0.64f));
        rect(c, w * 0.5f - half, y, 2 * half, std::max(3.0f, h * 0.006f),
             lit({140, 136, 130, 255}, time));
    }
    const Rgba red = lit({220, 50, 40, 255}, time);
    const float gx = w * 0.5f, gy = h * 0.36f, gw = w * 0.3f;
    // rect() takes a left edge, so the posts use different offsets to stand evenly about the
    // middle: the first spans -0.36 to -0.29 of gw, the second 0.29 to 0.36.
    rect(c, gx - gw * 0.36f, gy - h * 0.18f, gw * 0.07f, h * 0.18f, red);
    rect(c, gx + gw * 0.29f, gy - h * 0.18f, gw * 0.07f, h * 0.18f, red);
    c.fillPolygon({{gx - gw * 0.6f, gy - h * 0.2f},
                   {gx + gw * 0.6f, gy - h * 0.2f},
                   {gx + gw * 0.52f, gy - h * 0.175f},
                   {gx - gw * 0.52f, gy - h * 0.175f}},
                  red);
    rect(c, gx - gw * 0.6f, gy - h * 0.212f, gw * 1.2f, h * 0.014f, lit({40, 30, 30, 255}, time));
    rect(c, gx - gw * 0.45f, gy - h * 0.145f, gw * 0.9f, h * 0.016f, red);
    // Lanterns along the steps.
    for (float s : {-1.0f, 1.0f}) {
        for (int i = 0; i < 3; ++i) {
            const float t = 0.25f + 0.25f * static_cast<float>(i);
            const float y = h * 0.36f + h * 0.64f * t;
            // The distance from the middle grows with t as the lines of the steps do, with 0.02w
            // to spare. Halfway down, the lantern's centre is 0.32w out and the step's line ends
            // at 0.3w.
            const float x = w * 0.5f + s * w * (0.12f + 0.4f * t);
            roundRect(c, x - w * 0.02f, y - h * 0.05f, w * 0.04f, h * 0.05f, 6,
                      time == Time::Day ? Rgba{250, 240, 220, 255} : Rgba{255, 190, 90, 255});
            rect(c, x - 3, y, 6, h * 0.04f, lit({80, 70, 60, 255}, time));
        }
    }
}

// Also serves as the scene for any area without one of its own, through the default case of
// drawPlace().
void rooftop(Canvas& c, Time time) {
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    // The city below, the fence along the edge, the water tank and the concrete floor.
    for (int i = 0; i < 12; ++i) {
        const float bw = w / 12;
        const float bh =
            h * (0.06f + 0.03f * static_cast<float>(noise(static_cast<uint32_t>(i)) % 5));
        // The buildings' feet lie on 0.58h, where the roof's floor begins, so they seem to stand
        // below its edge. They rise by 0.06h to 0.18h.
        rect(c, static_cast<float>(i) * bw, h * 0.58f - bh, bw - 3, bh,
             lit({150, 164, 186, 255}, time));
        windowLights(c, static_cast<float>(i) * bw, h * 0.58f - bh, bw - 3, bh, time,
                     static_cast<uint32_t>(i * 7));
    }
    rect(c, 0, h * 0.58f, w, h * 0.42f, lit({196, 196, 190, 255}, time));
    for (int i = 1; i < 5; ++i) {
        rect(c, 0, h * (0.58f + 0.09f * static_cast<float>(i)), w, 2,
             lit({170, 170, 166, 255}, time));
    }
    const Rgba wire = lit({90, 120, 110, 255}, time);
    for (float x = 0; x < w; x += w / 16) {
        // The posts run from 0.44h to 0.6h, a little past the floor's edge at 0.58h, so the fence
        // looks fixed to the roof. It has to be drawn after the floor.
        rect(c, x, h * 0.44f, 3, h * 0.16f, wire);
    }
    for (float y : {0.49f, 0.54f}) {
        rect(c, 0, h * y, w, 3, wire);
    }
    rect(c, 0, h * 0.435f, w, 6, wire);
    const float tx = w * 0.72f;
    rect(c, tx, h * 0.52f, w * 0.02f, h * 0.14f, lit({120, 120, 120, 255}, time));
    rect(c, tx + w * 0.16f, h * 0.52f, w * 0.02f, h * 0.14f, lit({120, 120, 120, 255}, time));
    // The tank reaches down to 0.53h and the legs start at 0.52h, so drawing it after them hides
    // their upper ends.
    roundRect(c, tx - w * 0.02f, h * 0.38f, w * 0.22f, h * 0.15f, 20,
              lit({220, 224, 226, 255}, time));
    rect(c, tx - w * 0.02f, h * 0.44f, w * 0.22f, 6, lit({150, 170, 190, 255}, time));
}

// Numbers outside 0 to 9 are clamped to the nearest entry: -1 gets the colour of area 0 and 99
// that of area 9. The scene is chosen separately, and drawPlace() sends both to the rooftop. A
// longer table needs a new upper limit here.
Rgba dayTint(int area) {
    const Rgba tints[] = {{250, 210, 170, 255}, {120, 200, 250, 255}, {210, 220, 240, 255},
                          {130, 210, 250, 255}, {200, 170, 240, 255}, {220, 220, 250, 255},
                          {150, 210, 240, 255}, {200, 220, 240, 255}, {170, 220, 200, 255},
                          {140, 190, 250, 255}};
    return tints[std::clamp(area, 0, 9)];
}

// ---- Pictures made of people and places ----

// A still: a place with people, in a white frame when it is a photograph.
void still(Canvas& c, int area, Time time, int look, bool frame) {
    drawPlace(c, area, time);
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    // She starts at 0.22h and is 0.95h tall, so she runs past the bottom edge. About 82 of her 100
    // units are seen, and the shoes are cut off.
    const float height = h * 0.95f;
    person(c, lookOf(look), w * 0.5f, h * 0.22f, height, View::Front, 1, Face::Smile);
    if (frame) {
        // The frame comes last so that it lies over her as well as the place. It is a fortieth of
        // the width, 19 pixels at 768, but no less than 8.
        c.strokeRoundRect(0, 0, c.width(), c.height(), 0, std::max(8, c.width() / 40), kWhite);
    }
}

// Numbers 0 to 3 have a scene each, and any other number gets the one with two people. In each
// case the place comes before the people, and the white frame at the end lies over both.
void ending(Canvas& c, int number) {
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    switch (number) {
        case 0:
            // She walks off into the evening street in her new clothes, looking back.
            drawPlace(c, 0, Time::Evening);
            person(c, lookOf(0), w * 0.56f, h * 0.34f, h * 0.5f, View::Front, 1, Face::Smile);
            break;
        case 1:
            // She runs ahead on the embankment into the sunset.
            drawPlace(c, 6, Time::Evening);
            person(c, lookOf(6), w * 0.66f, h * 0.42f, h * 0.32f, View::Back, 1);
            break;
        case 2: {
            // A game screen at night: her avatar asks to team up.
            drawPlace(c, 4, Time::Night);
            roundRect(c, w * 0.12f, h * 0.3f, w * 0.76f, h * 0.46f, 50, {40, 44, 60, 255});
            roundRect(c, w * 0.18f, h * 0.34f, w * 0.64f, h * 0.3f, 12, {120, 200, 160, 255});
            Canvas screen(static_cast<int>(w * 0.64f), static_cast<int>(h * 0.3f),
                          {150, 220, 190, 255});
            // She is painted on a canvas the size of the game's screen and copied in afterwards,
            // because she is 1.6 times as tall as that screen and the small canvas cuts her off at
            // its edges. Drawn straight onto c, she would cover the device and its buttons.
            person(screen, lookOf(4), screen.width() * 0.5f, screen.height() * 0.08f,
                   screen.height() * 1.6f, View::Front, 1, Face::Smile);
            c.blit(screen.image(), static_cast<int>(w * 0.18f), static_cast<int>(h * 0.34f));
            c.fillEllipse(w * 0.28f, h * 0.7f, w * 0.05f, w * 0.05f, {90, 90, 110, 255});
            c.fillEllipse(w * 0.72f, h * 0.7f, w * 0.035f, w * 0.035f, {230, 80, 90, 255});
            break;
        }
        case 3:
            // The new term's morning: she waits at the school gate.
            drawPlace(c, 9, Time::Day);
            rect(c, w * 0.06f, h * 0.4f, w * 0.06f, h * 0.6f, {180, 176, 170, 255});
            rect(c, w * 0.88f, h * 0.4f, w * 0.06f, h * 0.6f, {180, 176, 170, 255});
            // 99 has no case in lookOf(), so this is the school uniform.
            person(c, lookOf(99), w * 0.5f, h * 0.3f, h * 0.62f, View::Front, 1, Face::Smile);
            break;
        default:
            // Two summers meet under the fireworks.
            drawPlace(c, 6, Time::Night);
            person(c, boyLook(), w * 0.34f, h * 0.36f, h * 0.56f, View::Back, 0);
            person(c, lookOf(10), w * 0.66f, h * 0.34f, h * 0.56f, View::Front, 1, Face::Smile);
            break;
    }
    c.strokeRoundRect(0, 0, c.width(), c.height(), 0, 12, kWhite);
}

void card(Canvas& c, int entry, const Writer& write) {
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    // The opening's entry, 99, borrows the colour of area 6. Without this step dayTint() would
    // clamp it to the last area. The girl below is still chosen by `entry`, so she wears the
    // uniform.
    const int area = entry == 99 ? 6 : entry;
    const Rgba back = dayTint(area);
    roundRect(c, 0, 0, w, h, 14, shade(back, 0.5f));
    gradientRect(c, 5, 5, w - 10, h - 10, tint(back, 0.3f), back);
    Canvas bust(static_cast<int>(w - 10), static_cast<int>(h - 10));
    // The bust has a canvas of its own so that the figure is cut off at the card's inner edge. At
    // 2.1 times its height, starting a tenth of the way down, about 43 of her 100 units are seen:
    // the head and the chest.
    person(bust, lookOf(entry), bust.width() * 0.5f, bust.height() * 0.1f, bust.height() * 2.1f,
           View::Front, 0, Face::Smile);
    c.blit(bust.image(), 5, 5);
    // Its number on a badge at the top left, "序" for the opening's.
    const std::string number = entry == 99 ? "序" : std::to_string(entry + 1);
    c.fillEllipse(26, 26, 20, 20, {255, 255, 255, 255});
    c.fillEllipse(26, 26, 17, 17, {200, 60, 90, 255});
    write(c, number, 26, 26, 24, 30, kWhite, {120, 30, 50, 255});
    c.strokeRoundRect(0, 0, c.width(), c.height(), 14, 5, shade(back, 0.5f));
}

void coupon(Canvas& c, const Writer& write) {
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    // A ticket with a clock and a lightning bolt: it makes the time run faster (the fever).
    const Rgba paper{255, 214, 96, 255};
    const float tw = w * 0.6f, th = h * 0.8f, tx = 8, ty = h * 0.1f;
    roundRect(c, tx, ty, tw, th, 12, {170, 100, 30, 255});
    roundRect(c, tx + 4, ty + 4, tw - 8, th - 8, 9, paper);
    // The notches of a ticket.
    for (float s : {0.0f, 1.0f}) {
        const float nx = tx + s * tw, ny = ty + th / 2;
        for (int y = static_cast<int>(ny) - 12; y <= static_cast<int>(ny) + 12; ++y) {
            for (int x = static_cast<int>(nx) - 12; x <= static_cast<int>(nx) + 12; ++x) {
                const float dx = static_cast<float>(x) - nx, dy = static_cast<float>(y) - ny;
                // 144 is 12 squared, so this keeps the pixels within 12 of the middle of the
                // ticket's edge. Half of that disc lies on the ticket, and clearing it to full
                // transparency bites out the notch.
                if (dx * dx + dy * dy <= 144) {
                    c.setPixel(x, y, {0, 0, 0, 0});
                }
            }
        }
    }
    for (float y = ty + 10; y < ty + th - 10; y += 12) {
        rect(c, tx + tw * 0.42f, y, 2, 6, {170, 100, 30, 255});
    }
    // The dashed line divides the ticket at 0.42 of its width, so the clock at 0.21 is in the
    // middle of the left part. The words at 0.71 are in the middle of the right part.
    const float ccx = tx + tw * 0.21f, ccy = ty + th / 2, r = th * 0.3f;
    c.fillEllipse(ccx, ccy, r + 3, r + 3, kInk);
    c.fillEllipse(ccx, ccy, r, r, kWhite);
    c.drawLine(ccx, ccy, ccx, ccy - r * 0.7f, 3, kInk);
    c.drawLine(ccx, ccy, ccx + r * 0.5f, ccy + r * 0.2f, 3, kInk);
    c.fillPolygon({{ccx + r * 0.9f, ccy - r * 1.2f},
                   {ccx + r * 0.3f, ccy + r * 0.1f},
                   {ccx + r * 0.75f, ccy + r * 0.1f},
                   {ccx + r * 0.45f, ccy + r * 1.2f},
                   {ccx + r * 1.3f, ccy - r * 0.3f},
                   {ccx + r * 0.85f, ccy - r * 0.3f}},
                  {240, 80, 40, 255});
    write(c, "加速券", tx + tw * 0.71f, ty + th * 0.36f, 30, static_cast<int>(tw * 0.5f), kInk,
          paper);
    write(c, "时间×2", tx + tw * 0.71f, ty + th * 0.7f, 22, static_cast<int>(tw * 0.5f),
          {150, 50, 20, 255}, paper);
    // The count is written to the right, on a light pad; "持有" names it.
    // The count is centred on x = 270, y = 120.
    roundRect(c, w * 0.64f, h * 0.56f, w * 0.22f, h * 0.34f, 10, {200, 170, 120, 255});
    // The pad is placed by shares of the canvas, the count by fixed pixels. Its middle is at 0.64
    // + 0.11 = 0.75 of the width, which is x = 270 on a canvas 360 wide, so changing the picture's
    // size moves the pad away from the count.
    roundRect(c, w * 0.64f + 3, h * 0.56f + 3, w * 0.22f - 6, h * 0.34f - 6, 8,
              {255, 250, 236, 255});
    write(c, "持有", w * 0.75f, h * 0.4f, 22, static_cast<int>(w * 0.3f), kInk, kWhite);
}

void paper(Canvas& c) {
    // Light paper with a border of summer flowers, light enough under brown text anywhere.
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    c.verticalGradient({252, 246, 232, 255}, {244, 236, 214, 255});
    for (int i = 0; i < 18; ++i) {
        const uint32_t n = noise(static_cast<uint32_t>(i) + 4000);
        const bool top = i % 2 == 0;
        const float x = static_cast<float>(n % 1000) / 1000 * w;
        // Even flowers lie along the top and odd ones along the bottom, with centres less than 40
        // pixels from the edge. With a radius of 18 they reach at most 57 pixels into the page.
        const float y =
            top ? static_cast<float>((n >> 10) % 40) : h - static_cast<float>((n >> 10) % 40);
        c.fillPolygon(starShape(x, y, 18, 8, 5), {250, 200, 200, 255});
        c.fillEllipse(x, y, 5, 5, {252, 226, 150, 255});
    }
    c.strokeRoundRect(14, 14, c.width() - 28, c.height() - 28, 18, 3, {226, 210, 180, 255});
}

void townMap(Canvas& c) {
    // A light map of the town: water, parks and streets, the mountain of the shrine and the
    // station; light under the areas' brown names everywhere.
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    c.verticalGradient({250, 246, 234, 255}, {246, 240, 224, 255});
    c.fillPolygon({{0, h * 0.82f},
                   {w * 0.3f, h * 0.86f},
                   {w * 0.6f, h * 0.84f},
                   {w, h * 0.9f},
                   {w, h},
                   {0, h}},
                  {214, 234, 248, 255});
    // The river is two thick lines that meet at (0.6w, 0.45h). Water, parks and the hill come
    // before the streets, so that the streets cross over them.
    c.drawLine(w * 0.9f, 0, w * 0.6f, h * 0.45f, 40, {220, 236, 248, 255});
    c.drawLine(w * 0.6f, h * 0.45f, w * 0.75f, h * 0.85f, 40, {220, 236, 248, 255});
    c.fillEllipse(w * 0.15f, h * 0.1f, w * 0.16f, h * 0.07f, {226, 240, 216, 255});
    c.fillEllipse(w * 0.8f, h * 0.6f, w * 0.12f, h * 0.06f, {226, 240, 216, 255});
    c.fillPolygon({{w * 0.02f, h * 0.5f}, {w * 0.12f, h * 0.38f}, {w * 0.22f, h * 0.5f}},
                  {232, 226, 208, 255});
    // Gives seven streets across, from 0.14h to 0.80h, and the next loop four down, from 0.12w to
    // 0.87w. The latter end at 0.84h, so they stop about where the water at the bottom begins.
    for (float y = h * 0.14f; y < h * 0.82f; y += h * 0.11f) {
        rect(c, 0, y, w, 10, {255, 255, 255, 255});
    }
    for (float x = w * 0.12f; x < w; x += w * 0.25f) {
        rect(c, x, 0, 10, h * 0.84f, {255, 255, 255, 255});
    }
    // A dotted route and a compass.
    for (int i = 0; i < 40; ++i) {
        // Forty dots wander down from 0.12h to about 0.80h while swinging between 0.2w and 0.8w.
        // The factor 9 is in radians and gives nearly one and a half full swings.
        const float t = static_cast<float>(i) / 40;
        c.fillEllipse(w * (0.5f + 0.3f * std::sin(t * 9)), h * (0.12f + 0.7f * t), 3, 3,
                      {240, 180, 170, 255});
    }
    c.fillPolygon(starShape(w * 0.9f, h * 0.1f, 40, 10, 4), {230, 200, 170, 255});
    c.strokeRoundRect(10, 10, c.width() - 20, c.height() - 20, 20, 4, {220, 204, 176, 255});
}

}  // namespace

// Gives other painters access to the figures. Unknown looks get the uniform, and the expression
// cannot be chosen: it stays at person()'s default, Neutral.
void drawGirl(Canvas& canvas, int look, float cx, float top, float height, View view, int pose) {
    person(canvas, lookOf(look), cx, top, height, view, pose);
}

// Starts by filling the whole canvas with the sky, so it must be called before anything that
// should stay visible. Areas without a case of their own, such as 9, 99 or -1, become the rooftop,
// which counts as outdoors.
void drawPlace(Canvas& c, int area, Time time) {
    const Sky sky = skyOf(time, dayTint(area));
    c.verticalGradient(sky.top, sky.bottom);
    // The library, the arcade, the mall and the cafe cover the sky with their walls, so clouds,
    // stars and fireworks are left out for them.
    const bool outdoor = area != 2 && area != 4 && area != 5 && area != 7;
    if (outdoor) {
        nightSky(c, time, static_cast<uint32_t>(area) + 1, time == Time::Night);
    }
    switch (area) {
        case 0:
            stationStreet(c, time);
            break;
        case 1:
            beach(c, time);
            break;
        case 2:
            library(c, time);
            break;
        case 3:
            pool(c, time);
            break;
        case 4:
            arcade(c, time);
            break;
        case 5:
            mall(c, time);
            break;
        case 6:
            embankment(c, time);
            break;
        case 7:
            cafe(c, time);
            break;
        case 8:
            shrine(c, time);
            break;
        default:
            rooftop(c, time);
            break;
    }
}

// The first test that matches paints the picture and returns, so the order matters where one name
// also fits a wider prefix. Exact names have to stay above the prefix that would take them. A
// branch draws on what the canvas already holds and clears it only if it paints a place or a full
// background.
bool paint(Canvas& c, const ManifestEntry& e, const Writer& write) {
    const std::string& p = e.path;
    // Read once for all the branches. It is -1 when no digit stands before the extension, which
    // lookOf() and drawPlace() turn into the uniform and the rooftop.
    const int n = numberOf(p);
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix without looking through the rest of the path.
    auto starts = [&p](const char* prefix) { return p.rfind(prefix, 0) == 0; };

    // The girl and the people beside her.
    if (starts("debut/debut_first_girl_")) {
        // Her face passes the upper panel, her clothes the lower one (about 200 to 500 and
        // 600 to 900 pixels down).
        // Drawn right of centre: the upper panel's window is, and the face matters most.
        person(c, lookOf(n), w * 0.6f, h * 0.2f, h * 0.8f, View::Front, 0, Face::Smile);
        return true;
    }
    if (p == "opening/op_t_0.png") {
        // The story's title card: the game's name and the summer it tells of, under fireworks.
        fireworks(c, w * 0.2f, h * 0.3f, h * 0.28f, {255, 150, 190, 255});
        fireworks(c, w * 0.82f, h * 0.26f, h * 0.22f, {150, 220, 255, 255});
        roundRect(c, w * 0.1f, h * 0.22f, w * 0.8f, h * 0.6f, 30, {120, 40, 70, 255});
        roundRect(c, w * 0.1f + 6, h * 0.22f + 6, w * 0.8f - 12, h * 0.6f - 12, 24,
                  {236, 120, 150, 255});
        write(c, "Sorvel", w / 2, h * 0.44f, static_cast<int>(h * 0.3f), static_cast<int>(w * 0.7f),
              kWhite, {120, 40, 70, 255});
        write(c, "无尽的八月", w / 2, h * 0.68f, static_cast<int>(h * 0.12f),
              static_cast<int>(w * 0.6f), kWhite, {120, 40, 70, 255});
        return true;
    }
    if (p == "debut/debut_title_1.png") {
        // The story's title is written on it in white, tilted: a dark ribbon with a bright edge.
        roundRect(c, 0, 0, w, h, 18, {250, 214, 120, 255});
        roundRect(c, 6, 6, w - 12, h - 12, 14, {150, 44, 78, 255});
        for (float x : {26.0f, w - 26}) {
            for (float y : {26.0f, h - 26}) {
                c.fillPolygon(starShape(x, y, 12, 5, 5), {250, 214, 120, 255});
            }
        }
        return true;
    }
    if (p == "debut/debut_first_bg.png") {
        // Laid over the two panels: clear in the middle so that the new look shows in its own
        // colours, with glitter along the edges.
        for (int i = 0; i < 26; ++i) {
            const uint32_t k = noise(static_cast<uint32_t>(i) + 7000);
            const bool top = i % 2 == 0;
            const float x = static_cast<float>(k % 1000) / 1000 * w;
            // Even sparkles have their centres within 150 pixels of the top and odd ones within
            // 150 of the bottom. With a radius of up to 21 they reach at most 170 pixels in, so
            // the middle of a tall canvas stays clear.
            const float y = static_cast<float>((k >> 10) % 150) + (top ? 0 : h - 150);
            const float r = 8 + static_cast<float>((k >> 20) % 14);
            c.fillPolygon(starShape(x, y, r, r * 0.3f, 4),
                          i % 3 ? Rgba{255, 250, 220, 220} : Rgba{255, 200, 230, 220});
        }
        return true;
    }
    if (starts("bg_cha_")) {
        // Her head clear of the experience bar that lies over the top of the frame.
        const int area = std::atoi(p.c_str() + 7);
        // The path can carry two numbers: `area`, read right after the seven characters of
        // "bg_cha_", and n, the one before the extension. A path such as "bg_cha_3_1.png" gives
        // the look of area 3 with n = 1, so she raises her arm and smiles. Any other n leaves her
        // arms down and her face neutral.
        person(c, lookOf(area), w * 0.5f, h * 0.22f, h * 0.77f, View::Front, n == 1 ? 1 : 0,
               n == 1 ? Face::Smile : Face::Neutral);
        return true;
    }
    // This has to stay above the "bg/bg_" test further down, which fits this path too. With no
    // number in the name, it would be painted there as the rooftop by day.
    if (p == "bg/bg_user.png") {
        // Seen from behind, watching the place: her hair, no face.
        person(c, lookOf(99), w * 0.5f, h * 0.05f, h * 1.4f, View::Back, 0);
        return true;
    }
    if (p == "debut/chara_girl.png") {
        // The "debut/look_" pictures are laid over this one and repeat its middle, top and height.
        // Change these numbers in both places, or the new faces and clothes will slip off the
        // girl.
        person(c, lookOf(99), w * 0.5f, h * 0.03f, h * 0.95f, View::Front, 0);
        return true;
    }
    if (starts("debut/look_")) {
        // Laid over chara_girl at the same place: a face, or the whole girl in a new look.
        const Body b{w * 0.5f, h * 0.03f, h * 0.95f / 100};
        if (p == "debut/look_fashion.png" || p == "debut/look_sporty.png" ||
            p == "debut/look_gamer.png") {
            const int look = p == "debut/look_fashion.png"  ? 0
                             : p == "debut/look_sporty.png" ? 6
                                                            : 4;
            Look k = lookOf(look);
            // Matters for the sporty and gamer looks, whose outfits ask torso() for shorts. The
            // fashion look is a dress, which is already wider and longer than the school skirt: 17
            // units to each side and 71 down, against 15 and 69.
            k.skirt = true;
            // What of the girl beneath would stick out of the new look is covered: her long hair
            // in the new colour, her skirt by a skirt in place of shorts; the same pose as hers.
            const float rim = std::max(1.0f, b.u * 0.5f);
            // Slightly larger than the long hair hairBehind() draws, 15.6 against 15 units to each
            // side at the bottom and 53 against 52 down. It has to come before person(), or it
            // would cover her new clothes.
            outlinedPolygon(c,
                            {{b.x(-13.8f), b.y(9)},
                             {b.x(13.8f), b.y(9)},
                             {b.x(15.6f), b.y(53)},
                             {b.x(0), b.y(51)},
                             {b.x(-15.6f), b.y(53)}},
                            rim, k.hairColour);
            person(c, k, b.cx, b.top, h * 0.95f, View::Front, 0, Face::Smile);
        } else {
            const Face expression = p == "debut/look_sad.png"         ? Face::Sad
                                    : p == "debut/look_surprised.png" ? Face::Surprised
                                                                      : Face::Smile;
            // Only the head is drawn, with the same Look and Body as in the picture beneath, so it
            // covers the old face exactly and the body below stays visible. Names other than the
            // sad and surprised ones get the smile.
            head(c, lookOf(99), b, View::Front, expression);
        }
        return true;
    }
    if (p == "debut/chara_friend.png" || p == "debut/chara_senpai.png" ||
        p == "debut/chara_boy.png") {
        const Look k = p == "debut/chara_friend.png"   ? friendLook()
                       : p == "debut/chara_senpai.png" ? senpaiLook()
                                                       : boyLook();
        person(c, k, w * 0.5f, h * 0.03f, h * 0.95f, View::Front, 0, Face::Smile);
        return true;
    }
    if (p == "opening/op_0_0.png" || p == "opening/op_0_1.png" ||
        p == "setting/setting_illust.png") {
        // The promise under the fireworks; the second picture shows her changed.
        const bool setting = p == "setting/setting_illust.png";
        Canvas scene(c.width(), c.height());
        drawPlace(scene, setting ? 9 : 6, setting ? Time::Day : Time::Night);
        c.blit(scene.image(), 0, 0);
        // Only op_0_1 shows the yukata of look 8. The other two pictures keep the school uniform.
        const int look = p == "opening/op_0_1.png" ? 8 : 99;
        // At 1.3 times the canvas's height from 0.16h down, about 65 of her 100 units fit, so she
        // is seen from the head to below the waist.
        person(c, lookOf(look), w * 0.5f, h * 0.16f, h * 1.3f, View::Front, setting ? 1 : 0,
               Face::Smile);
        c.strokeRoundRect(0, 0, c.width(), c.height(), 24, 8, kWhite);
        return true;
    }

    // The places.
    if (starts("bg/bg_")) {
        // The number is the area itself: "bg/bg_07.jpg" gives 7, the cafe.
        drawPlace(c, n, Time::Day);
        return true;
    }
    if (starts("debut/story_bg_")) {
        // These three names need their own tests because their numbers do not lead to a scene: 99
        // has none, and "end" and "sp" give -1, so drawPlace() would make all of them the rooftop
        // in the evening.
        if (p == "debut/story_bg_99.jpg") {
            drawPlace(c, 6, Time::Night);
        } else if (p == "debut/story_bg_end.jpg") {
            drawPlace(c, 9, Time::Night);
        } else if (p == "debut/story_bg_sp.jpg") {
            drawPlace(c, 8, Time::Night);
        } else {
            // The debut's story comes at the day's end.
            drawPlace(c, n, Time::Evening);
        }
        return true;
    }
    if (p == "debut/ed_bg.jpg" || p == "opening/op_0.jpg") {
        drawPlace(c, 6, Time::Night);
        return true;
    }
    if (p == "opening/op_2.jpg") {
        drawPlace(c, 0, Time::Evening);
        return true;
    }
    if (p == "title/title_bg_0.jpg" || p == "title/title_bg_1.jpg") {
        // The first summer by day; the laps after it at the fireworks' night.
        drawPlace(c, 9, p == "title/title_bg_0.jpg" ? Time::Day : Time::Night);
        // Seen from behind and half the canvas tall, she stands right of the middle. She comes
        // after the place, whose sky would otherwise paint over her.
        person(c, lookOf(99), w * 0.7f, h * 0.56f, h * 0.5f, View::Back, 0);
        return true;
    }
    if (p == "loading/calendar_bg.jpg") {
        paper(c);
        return true;
    }
    if (p == "select/select_bg.jpg") {
        townMap(c);
        return true;
    }

    // Stills, cards and endings.
    if (starts("collection/collection_data_") || starts("share/")) {
        // 99 stands for the opening and needs its place named, as it is not an area. For the
        // others one number picks both the place and the look, so 3 shows the swimsuit at the
        // pool. The arcade's still is the only one of these set at night.
        if (n == 99) {
            still(c, 6, Time::Night, 99, true);
        } else {
            still(c, n, n == 4 ? Time::Night : Time::Day, n, true);
        }
        return true;
    }
    if (starts("collection/collection_icon_")) {
        card(c, n, write);
        return true;
    }
    // Other files under this prefix fail the extension test, match nothing further down, and so
    // end in the false at the bottom.
    if (starts("ed/ed_") && p.ends_with(".jpg")) {
        ending(c, n);
        return true;
    }
    if (p == "main/window_item.png") {
        coupon(c, write);
        return true;
    }
    if (p == "collection/collection_title.png") {
        // The title band, and a locked slot wherever a card may be missing (the cards are laid
        // over these, 126 x 151 each, centred at x = 175 + 140 column, y = 340 + 170 row).
        rect(c, 0, 60, w, 100, {120, 60, 80, 255});
        rect(c, 0, 66, w, 88, {236, 120, 150, 255});
        write(c, "回忆图鉴", w / 2, 110, 52, static_cast<int>(w) - 80, kWhite, {120, 40, 60, 255});
        for (int i = 1; i < 10; ++i) {
            // The slots follow the cards' grid of four columns: i = 5 is column 1, row 1, at (315,
            // 510). Counting starts at 1, so the first place, at (175, 340), gets no lock. A slot
            // is 116 by 140, smaller than a card, so a card laid on top hides it completely.
            const float x = 175 + 140.0f * static_cast<float>(i % 4);
            const float y = 340 + 170.0f * static_cast<float>(i / 4);
            roundRect(c, x - 58, y - 70, 116, 140, 12, {120, 110, 110, 200});
            roundRect(c, x - 54, y - 66, 108, 132, 10, {200, 196, 190, 230});
            lock(c, x, y, 24, {110, 100, 100, 255}, {200, 196, 190, 255});
        }
        return true;
    }
    (void)write;
    // Nothing has been drawn by this point, so the caller still has an untouched canvas for
    // painting the entry in another way.
    return false;
}

}  // namespace assetpack::world
