#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/image/Image.h"

struct _TTF_Font;

namespace assetpack {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Hue in degrees, saturation and value 0..1.
Rgba fromHsv(float hue, float saturation, float value, uint8_t alpha = 255);
Rgba mix(Rgba a, Rgba b, float t);

struct PointF {
    float x = 0, y = 0;
};

// An RGBA picture with the few drawing operations placeholder art needs. Coordinates are
// pixels from the top left; everything is clipped to the picture. Drawing blends with
// straight alpha ("over"), so shapes on a transparent picture keep their own alpha.
class Canvas {
  public:
    Canvas(int width, int height, Rgba fill = {0, 0, 0, 0});

    int width() const { return image_.width; }
    int height() const { return image_.height; }
    const engine::Image& image() const { return image_; }
    engine::Image takeImage() { return std::move(image_); }

    Rgba pixel(int x, int y) const;
    void blendPixel(int x, int y, Rgba colour);
    // Replaces instead of blending (used to punch transparent holes).
    void setPixel(int x, int y, Rgba colour);

    void fillRect(int x, int y, int w, int h, Rgba colour);
    void clearRect(int x, int y, int w, int h);
    void fillRoundRect(int x, int y, int w, int h, int radius, Rgba colour);
    // An outline `thickness` pixels wide inside the rectangle.
    void strokeRoundRect(int x, int y, int w, int h, int radius, int thickness, Rgba colour);
    void fillEllipse(float cx, float cy, float rx, float ry, Rgba colour);
    void strokeEllipse(float cx, float cy, float rx, float ry, float thickness, Rgba colour);
    // Any simple polygon, even-odd rule.
    void fillPolygon(const std::vector<PointF>& points, Rgba colour);
    void drawLine(float x0, float y0, float x1, float y1, float thickness, Rgba colour);
    // Top-to-bottom gradient over the whole picture.
    void verticalGradient(Rgba top, Rgba bottom);
    // Copies another picture in, blending, with its top left at (x, y).
    void blit(const engine::Image& source, int x, int y);
    // The picture scaled into a box of at most maxW x maxH (aspect kept, area averaging).
    static engine::Image scaledToFit(const engine::Image& source, int maxW, int maxH);

  private:
    engine::Image image_;
};

// Text drawn with one TTF/TTC face. Opens the face per pixel size on demand.
class TextPainter {
  public:
    explicit TextPainter(std::string fontPath);
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    bool ok() const { return initialised_; }
    // Width and height in pixels of one line of text at the size.
    bool measure(std::string_view utf8, int pixelSize, int& w, int& h);
    // One line of text, its top left at (x, y).
    void draw(Canvas& canvas, std::string_view utf8, int pixelSize, int x, int y, Rgba colour);
    // The text alone on a transparent picture of its own size.
    engine::Image render(std::string_view utf8, int pixelSize, Rgba colour);

  private:
    struct CloseFace {
        void operator()(_TTF_Font* font) const;
    };
    _TTF_Font* face(int pixelSize);
    std::string fontPath_;
    bool initialised_ = false;
    std::vector<std::pair<int, std::unique_ptr<_TTF_Font, CloseFace>>> faces_;
};

}  // namespace assetpack
