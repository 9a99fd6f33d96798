#pragma once

#include <string>
#include <vector>

#include "engine/image/Image.h"
#include "tools/assetpack/Canvas.h"

namespace assetpack {

// One review picture showing every picture of the pack, each scaled into a cell over a
// checkerboard (so transparency shows) with its name and size beneath.
class ContactSheet {
  public:
    static constexpr int kColumns = 10;
    static constexpr int kCellW = 200;
    static constexpr int kThumbH = 170;
    static constexpr int kCellH = kThumbH + 44;

    void add(const std::string& name, const engine::Image& picture);
    engine::Image render(TextPainter& text) const;
    size_t size() const { return cells_.size(); }

  private:
    struct Cell {
        std::string name;
        int width = 0, height = 0;
        engine::Image thumb;
    };
    std::vector<Cell> cells_;
};

}  // namespace assetpack
