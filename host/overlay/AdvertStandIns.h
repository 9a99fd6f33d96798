#pragma once

#include <memory>

#include "engine/base/Geometry.h"
#include "engine/scene/Node.h"

// Where the phone would show adverts, the desktop shows grey stand-ins that read 广告: a banner
// along the bottom or top of the visible area and the icon view's square (only while it lies
// wholly inside the visible area, never in a bar). An overlay that takes no input; update()
// moves and shows its parts without allocating.
class AdvertStandIns {
  public:
    static constexpr const char* kCaption = "广告";
    static constexpr float kBannerHeight = 50;  // design points
    static constexpr float kIconSize = 64;

    AdvertStandIns();
    ~AdvertStandIns();
    AdvertStandIns(const AdvertStandIns&) = delete;
    AdvertStandIns& operator=(const AdvertStandIns&) = delete;

    // `iconAt`: the icon view's bottom-left corner in design points.
    void update(bool footer, bool header, bool icon, engine::Vec2 iconAt);

    engine::Node* footer() const { return footer_.get(); }
    engine::Node* header() const { return header_.get(); }
    engine::Node* icon() const { return icon_.get(); }

  private:
    std::shared_ptr<engine::Node> root_;
    std::shared_ptr<engine::Node> footer_;
    std::shared_ptr<engine::Node> header_;
    std::shared_ptr<engine::Node> icon_;
};
