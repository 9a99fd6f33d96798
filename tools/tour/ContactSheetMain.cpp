// sorvel_tour_sheet: lays the screenshots of the screen tour out on one labelled sheet, so
// that every screen and window of a build can be reviewed at a glance. Run by the tour's last
// test; see tests/tour/CMakeLists.txt.
//
//   sorvel_tour_sheet --font assets/fonts/boku2bold.ttf --out build/tour-contact-sheet.png
//                     [--title TEXT] [--columns N] title=runs/launch/screens/title.png ...
//
// With --shrink WIDTH it writes each shot scaled down to that width instead, as NAME.png in
// the --out folder (the pictures the README shows).

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/image/Image.h"
#include "tools/assetpack/Canvas.h"

namespace {

using assetpack::Canvas;
using assetpack::Rgba;
using assetpack::TextPainter;

struct Shot {
    std::string name;
    engine::Image picture;
};

// A shot is 768 x 1024; at a third of that every window and its layout stay recognisable,
// and a tour of some forty shots still fits a sheet under 4096 pixels a side.
constexpr int kThumbW = 256;
constexpr int kThumbH = 341;
constexpr int kGap = 16;
constexpr int kLabelH = 34;
constexpr int kTitleH = 60;

int fail(const std::string& message) {
    std::fprintf(stderr, "sorvel_tour_sheet: %s\n", message.c_str());
    return 1;
}

std::optional<int> parseCount(const std::string& text, int low, int high) {
    try {
        size_t used = 0;
        int value = std::stoi(text, &used);
        if (used == text.size() && value >= low && value <= high) {
            return value;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The largest size up to `size` at which the text fits `width`, or 0.
int fittingSize(TextPainter& text, const std::string& utf8, int size, int width) {
    for (; size >= 10; --size) {
        int w = 0, h = 0;
        if (text.measure(utf8, size, w, h) && w <= width) {
            return size;
        }
    }
    return 0;
}

void drawCentred(Canvas& sheet, TextPainter& text, const std::string& utf8, int size, int x0,
                 int width, int y, Rgba colour) {
    const int fitted = fittingSize(text, utf8, size, width);
    int w = 0, h = 0;
    if (fitted == 0 || !text.measure(utf8, fitted, w, h)) {
        return;
    }
    text.draw(sheet, utf8, fitted, x0 + (width - w) / 2, y, colour);
}

engine::Image composeSheet(const std::vector<Shot>& shots, int columns, const std::string& title,
                           TextPainter& text) {
    const int count = static_cast<int>(shots.size());
    columns = std::min(columns, std::max(1, count));
    const int rows = (count + columns - 1) / columns;
    const int cellW = kThumbW + kGap;
    const int cellH = kThumbH + kLabelH + kGap;
    Canvas sheet(kGap + columns * cellW, kTitleH + rows * cellH + kGap, {40, 40, 46, 255});
    drawCentred(sheet, text, title, 30, 0, sheet.width(), 14, {235, 235, 235, 255});
    for (int i = 0; i < count; ++i) {
        const int x0 = kGap + (i % columns) * cellW;
        const int y0 = kTitleH + (i / columns) * cellH;
        const engine::Image thumb = Canvas::scaledToFit(shots[i].picture, kThumbW, kThumbH);
        // A frame keeps dark and white screens apart from the sheet and from each other.
        sheet.fillRect(x0 - 2, y0 - 2, kThumbW + 4, kThumbH + 4, {120, 120, 128, 255});
        sheet.fillRect(x0, y0, kThumbW, kThumbH, {0, 0, 0, 255});
        sheet.blit(thumb, x0 + (kThumbW - thumb.width) / 2, y0 + (kThumbH - thumb.height) / 2);
        drawCentred(sheet, text, shots[i].name, 20, x0, kThumbW, y0 + kThumbH + 5,
                    {250, 250, 250, 255});
    }
    return sheet.takeImage();
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, font, title = "Sorvel screen tour";
    int columns = 7;
    std::optional<int> shrinkWidth;
    std::vector<Shot> shots;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0) {
            if (i + 1 >= argc) {
                return fail(arg + " needs a value");
            }
            const std::string value = argv[++i];
            if (arg == "--out") {
                out = value;
            } else if (arg == "--font") {
                font = value;
            } else if (arg == "--title") {
                title = value;
            } else if (arg == "--columns") {
                auto n = parseCount(value, 1, 16);
                if (!n) {
                    return fail("--columns needs a number from 1 to 16, got " + value);
                }
                columns = *n;
            } else if (arg == "--shrink") {
                shrinkWidth = parseCount(value, 16, 4096);
                if (!shrinkWidth) {
                    return fail("--shrink needs a width from 16 to 4096 pixels, got " + value);
                }
            } else {
                return fail("unknown option " + arg);
            }
            continue;
        }
        const size_t equals = arg.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == arg.size()) {
            return fail("a shot is NAME=PICTURE.png, got " + arg);
        }
        const std::string path = arg.substr(equals + 1);
        std::optional<engine::Image> picture =
            engine::loadImageFile(std::filesystem::absolute(path).string());
        if (!picture) {
            return fail("cannot read the shot " + path);
        }
        shots.push_back({arg.substr(0, equals), std::move(*picture)});
    }
    if (out.empty() || shots.empty()) {
        return fail("needs --out and at least one NAME=PICTURE.png");
    }

    if (shrinkWidth) {
        std::error_code error;
        std::filesystem::create_directories(out, error);
        for (const Shot& shot : shots) {
            const int height = shot.picture.height * *shrinkWidth / shot.picture.width;
            const std::string path = (std::filesystem::path(out) / (shot.name + ".png")).string();
            if (!engine::writePng(path, Canvas::scaledToFit(shot.picture, *shrinkWidth, height))) {
                return fail("cannot write " + path);
            }
        }
        return 0;
    }

    if (font.empty()) {
        return fail("needs --font for the labels");
    }
    TextPainter text(font);
    int probeW = 0, probeH = 0;
    if (!text.ok() || !text.measure(title, 20, probeW, probeH)) {
        return fail("cannot open the font " + font);
    }
    const std::string heading = title + " (" + std::to_string(shots.size()) + " shots)";
    if (!engine::writePng(out, composeSheet(shots, columns, heading, text))) {
        return fail("cannot write " + out);
    }
    std::printf("sorvel_tour_sheet: %zu shots on %s\n", shots.size(), out.c_str());
    return 0;
}
