#include "host/overlay/AdvertStandIns.h"

#include "engine/scene/ColorLayer.h"
#include "engine/scene/Label.h"
#include "engine/scene/SceneRunner.h"
#include "host/overlay/HostSheet.h"

namespace {

constexpr engine::Color4B kGrey{200, 200, 200, 235};
constexpr engine::Color4B kRule{120, 120, 120, 255};
constexpr engine::Color3B kCaptionInk{90, 90, 90};

constexpr float kRuleWidth = 2;

// A grey panel with a darker rule around it and 广告 in its middle (children 0 and 1).
std::shared_ptr<engine::Node> standIn(float textSize) {
    auto rule = engine::ColorLayer::create(kRule, {});
    auto panel = engine::ColorLayer::create(kGrey, {});
    // The inset leaves the rule layer visible as a border 2 wide on each side.
    panel->setPosition({kRuleWidth, kRuleWidth});
    rule->addChild(panel);
    auto caption = engine::Label::create(AdvertStandIns::kCaption, HostSheet::kFont, textSize);
    caption->setColor(kCaptionInk);
    rule->addChild(caption);
    rule->setVisible(false);
    return rule;
}

// Hiding returns early and leaves the old place and size, which are set anew whenever the panel is
// shown.
void place(engine::Node& standIn, bool shown, engine::Vec2 at, engine::Size size) {
    standIn.setVisible(shown);
    if (!shown) {
        return;
    }
    standIn.setPosition(at);
    standIn.setContentSize(size);
    // A banner 640 by 50 gets an inner panel of 636 by 46.
    standIn.children()[0]->setContentSize(
        {size.width - 2 * kRuleWidth, size.height - 2 * kRuleWidth});
    standIn.children()[1]->setPosition({size.width / 2, size.height / 2});
}

}  // namespace

AdvertStandIns::AdvertStandIns() : root_(engine::Node::create()) {
    footer_ = standIn(24);
    header_ = standIn(24);
    icon_ = standIn(20);
    root_->addChild(footer_);
    root_->addChild(header_);
    root_->addChild(icon_);
    engine::SceneRunner::shared().addOverlay(root_, false);
}

AdvertStandIns::~AdvertStandIns() {
    engine::SceneRunner::shared().removeOverlay(root_.get());
}

void AdvertStandIns::update(bool footer, bool header, bool icon, engine::Vec2 iconAt) {
    const engine::SceneRunner& runner = engine::SceneRunner::shared();
    const engine::Vec2 origin = runner.visibleOrigin();
    const engine::Size visible = runner.visibleSize();
    const engine::Size banner{visible.width, kBannerHeight};
    place(*footer_, footer, origin, banner);
    place(*header_, header, {origin.x, origin.y + visible.height - kBannerHeight}, banner);
    // The icon view sits at a fixed point of the design; where that point lies beyond what
    // the screen shows (a cropped side, or a bar after a resize) the phone would not show it.
    const engine::Rect shows{origin.x, origin.y, visible.width, visible.height};
    const bool inside =
        shows.contains(iconAt) && shows.contains({iconAt.x + kIconSize, iconAt.y + kIconSize});
    place(*icon_, icon && inside, iconAt, {kIconSize, kIconSize});
}
