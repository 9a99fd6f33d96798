/*
 * Collects pictures as thumbnails and lays them out as one labelled grid. Adding scales a picture
 * at once and keeps only the thumbnail, the name and the original size, so the full picture need
 * not outlive the call. Rendering reads the cells in the order they were added and leaves them in
 * place.
 */
#include "tools/assetpack/ContactSheet.h"

#include <algorithm>

namespace assetpack {

void ContactSheet::add(const std::string& name, const engine::Image& picture) {
    cells_.push_back({name, picture.width, picture.height,
                      Canvas::scaledToFit(picture, kCellW - 10, kThumbH - 10)});
}

engine::Image ContactSheet::render(TextPainter& text) const {
    // Rounds up: 23 cells give (23 + 9) / 10 = 3 rows. With no cells the count is 0, and the sheet
    // still gets one blank row.
    int rows = static_cast<int>((cells_.size() + kColumns - 1) / kColumns);
    Canvas sheet(kColumns * kCellW, std::max(1, rows) * kCellH, {250, 250, 250, 255});
    for (size_t i = 0; i < cells_.size(); ++i) {
        const Cell& cell = cells_[i];
        int x0 = static_cast<int>(i % kColumns) * kCellW;
        int y0 = static_cast<int>(i / kColumns) * kCellH;
        for (int y = 0; y < kThumbH; y += 10) {
            for (int x = 0; x < kCellW; x += 10) {
                bool dark = ((x + y) / 10) % 2 == 0;
                sheet.fillRect(x0 + x, y0 + y, 10, 10,
                               dark ? Rgba{205, 205, 205, 255} : Rgba{235, 235, 235, 255});
            }
        }
        sheet.blit(cell.thumb, x0 + (kCellW - cell.thumb.width) / 2,
                   y0 + (kThumbH - cell.thumb.height) / 2);
        sheet.fillRect(x0, y0, 1, kCellH, {150, 150, 150, 255});
        sheet.fillRect(x0, y0, kCellW, 1, {150, 150, 150, 255});
        // The name at the largest size that fits the cell's width.
        for (int size = 13; size >= 8; --size) {
            int w = 0, h = 0;
            if (text.measure(cell.name, size, w, h) && w <= kCellW - 6) {
                text.draw(sheet, cell.name, size, x0 + (kCellW - w) / 2, y0 + kThumbH + 3,
                          {20, 20, 20, 255});
                break;
            }
        }
        std::string size = std::to_string(cell.width) + " x " + std::to_string(cell.height);
        int w = 0, h = 0;
        text.measure(size, 12, w, h);
        text.draw(sheet, size, 12, x0 + (kCellW - w) / 2, y0 + kThumbH + 23, {90, 90, 90, 255});
    }
    return sheet.takeImage();
}

}  // namespace assetpack
