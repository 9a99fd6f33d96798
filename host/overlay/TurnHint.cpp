/*
 * Keeps two labels in one overlay, one for each side bar, and on each update works out from the
 * running screen's fit whether they show, how large and in which direction. Sizes meant in window
 * pixels become scene sizes by dividing by the drawn scale, and the labels are restyled only when
 * the result differs from the last one. The constructor adds the overlay to the scene runner and
 * the destructor takes it out again.
 */
#include "host/overlay/TurnHint.h"

#include <algorithm>

#include "engine/scene/SceneRunner.h"
#include "host/overlay/HostSheet.h"

namespace {

constexpr engine::Color3B kInk{220, 220, 220};
constexpr const char* kVerticalText = "请\n将\n手\n机\n竖\n过\n来";
// The character count of both TurnHint::kText and kVerticalText, line breaks left out; new wording
// needs a new count.
constexpr float kCharacters = 7;
constexpr float kLineHeight = 1.25f;  // of the font size, roughly, for the column of characters
constexpr float kFill = 0.85f;        // of a bar the hint may take

std::shared_ptr<engine::Label> hintLabel() {
    engine::TextStyle style;
    style.fontFile = HostSheet::kFont;
    style.align = engine::TextAlign::Center;
    auto label = engine::Label::create(TurnHint::kText, style);
    label->setColor(kInk);
    label->setVisible(false);
    return label;
}

}  // namespace

TurnHint::TurnHint() : root_(engine::Node::create()), left_(hintLabel()), right_(hintLabel()) {
    root_->setTag(kTag);
    root_->addChild(left_);
    root_->addChild(right_);
    engine::SceneRunner::shared().addOverlay(root_, false);
}

TurnHint::~TurnHint() {
    engine::SceneRunner::shared().removeOverlay(root_.get());
}

// A square frame is not landscape and gets no hint. At 0.4 units per point the body text comes to
// 26 * 0.4 = 10.4, under 11, so a landscape frame wants the hint; at 0.5 it comes to 13 and does
// not.
bool TurnHint::wanted(engine::Size frame, float unitsPerPoint) {
    return frame.width > frame.height && kBodyTextSize * unitsPerPoint < kSmallestReadable;
}

// update() sets both labels together, so the left one answers for the pair.
bool TurnHint::shown() const {
    return left_->visible();
}

void TurnHint::update(float pixelsPerUnit) {
    const engine::ScreenFit& fit = engine::SceneRunner::shared().fit();
    const float unitsPerPoint = fit.scale / std::max(pixelsPerUnit, 0.01f);
    const float bar = fit.visible.minX() - fit.view.minX();
    const bool show = wanted(fit.frame, unitsPerPoint) && bar > 0;
    left_->setVisible(show);
    right_->setVisible(show);
    if (!show) {
        return;
    }
    // Across the bar when it is wide enough, else down it, one character under the other.
    float size = kHintSize / unitsPerPoint;
    bool vertical = false;
    // With a bar of 300 and a size of 60, seven characters need 420 against 255 of room, so the
    // text goes down the bar.
    if (size * kCharacters > bar * kFill) {
        vertical = true;
        size = std::min(
            {size, bar * kFill, fit.view.size.height * kFill / (kCharacters * kLineHeight)});
    }
    restyle(size, vertical);
    left_->setPosition({fit.view.minX() + bar / 2, fit.visible.midY()});
    right_->setPosition({fit.visible.maxX() + bar / 2, fit.visible.midY()});
}

void TurnHint::restyle(float fontSize, bool vertical) {
    // Equal inputs give exactly equal floats, so the plain comparison is enough to skip the new
    // layout on an unchanged screen.
    if (fontSize == fontSize_ && vertical == vertical_) {
        return;
    }
    fontSize_ = fontSize;
    vertical_ = vertical;
    for (engine::Label* label : {left_.get(), right_.get()}) {
        engine::TextStyle style = label->style();
        style.fontSize = fontSize;
        label->setStyle(style);
        label->setText(vertical ? kVerticalText : kText);
    }
}
