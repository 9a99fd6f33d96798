/*
 * Lays out a dialog as a tree of nodes and shows it as an overlay of the scene runner; the sheet
 * counts as open while root_ is set. show() builds the tree and stores the callback, and the
 * buttons, the back key and outside callers all end in answer(). That closes the sheet through
 * dismiss() and then runs the callback. The handlers in the tree capture this, so the tree must be
 * off the runner before the sheet is destroyed.
 */
#include "host/overlay/HostSheet.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/input/KeyListener.h"
#include "engine/scene/ColorLayer.h"
#include "engine/scene/Label.h"
#include "engine/scene/SceneRunner.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"

namespace {

using engine::Color3B;
using engine::Color4B;
using engine::Size;
using engine::Vec2;

constexpr Color3B kInk{73, 53, 40};  // the game's body text
constexpr Color3B kQuiet{140, 120, 104};
constexpr Color4B kDim{0, 0, 0, 150};
constexpr Color4B kPaper{255, 248, 232, 255};
constexpr Color4B kEdge{73, 53, 40, 255};
constexpr Color4B kConfirm{92, 160, 96, 255};
constexpr Color4B kConfirmDown{64, 120, 68, 255};
constexpr Color4B kCancel{170, 160, 150, 255};
constexpr Color4B kCancelDown{130, 120, 112, 255};

constexpr float kPadding = 36;
constexpr float kGap = 18;
constexpr float kEdgeWidth = 4;
// 400 of text and 36 of padding on each side make 472.
constexpr float kPanelWidth = HostSheet::kTextWidth + 2 * kPadding;
constexpr Size kButton{170, 70};
constexpr float kButtonGap = 40;
constexpr float kTitleSize = 30;
constexpr float kBodySize = 26;
constexpr float kNoteSize = 18;
constexpr float kButtonTextSize = 28;
// Far larger than any view, so the dimming reaches into bars and past every edge.
constexpr float kDimReach = 8192;

std::shared_ptr<engine::Label> text(const std::string& utf8, float size, Color3B colour,
                                    float width = 0, bool centred = true) {
    engine::TextStyle style;
    style.fontFile = HostSheet::kFont;
    style.fontSize = size;
    style.dimensions = {width, 0};
    style.align = centred ? engine::TextAlign::Center : engine::TextAlign::Left;
    auto label = engine::Label::create(utf8, style);
    label->setColor(colour);
    return label;
}

std::shared_ptr<engine::Node> buttonFace(const std::string& caption, Color4B colour) {
    auto face = engine::ColorLayer::create(colour, kButton);
    auto label = text(caption, kButtonTextSize, {255, 255, 255});
    label->setPosition({kButton.width / 2, kButton.height / 2});
    face->addChild(label);
    return face;
}

}  // namespace

// A sheet destroyed while open drops its callback without calling it.
HostSheet::~HostSheet() {
    dismiss();
}

void HostSheet::show(const SheetContent& content, Answered answered) {
    // Must come before build(): closing the old sheet clears body_, which build() sets for the new
    // one.
    answer(false);
    root_ = build(content);
    answered_ = std::move(answered);
    // A press noted by an earlier sheet must not count for this one.
    backDown_ = false;
    engine::SceneRunner::shared().addOverlay(root_, true);
}

bool HostSheet::answer(bool confirmed) {
    if (!root_) {
        return false;
    }
    // Moved out first because dismiss() clears answered_. The sheet is already closed when the
    // callback runs, so the callback sees shown() as false and can open another sheet.
    Answered answered = std::move(answered_);
    dismiss();
    if (answered) {
        answered(confirmed);
    }
    return true;
}

void HostSheet::dismiss() {
    if (!root_) {
        return;
    }
    // The runner is given the raw pointer, so this has to happen before root_ is reset.
    engine::SceneRunner::shared().removeOverlay(root_.get());
    root_.reset();
    answered_ = nullptr;
    // Points into the tree just released, so it must not outlive it.
    body_ = nullptr;
}

std::shared_ptr<engine::Node> HostSheet::build(const SheetContent& content) {
    const engine::SceneRunner& runner = engine::SceneRunner::shared();
    const Vec2 origin = runner.visibleOrigin();
    const Size visible = runner.visibleSize();
    const Vec2 centre{origin.x + visible.width / 2, origin.y + visible.height / 2};

    auto root = engine::Node::create();
    auto dim = engine::ColorLayer::create(kDim, {2 * kDimReach, 2 * kDimReach});
    // Layers are placed by their bottom-left corner, so stepping back by half the side centres the
    // square on the view.
    dim->setPosition({centre.x - kDimReach, centre.y - kDimReach});
    root->addChild(dim);

    // The parts from the top down, then the panel sized to hold them.
    std::vector<std::pair<std::shared_ptr<engine::Node>, float>> parts;  // node, its height
    if (!content.title.empty()) {
        auto title = text(content.title, kTitleSize, kInk, kPanelWidth - 2 * kPadding);
        parts.emplace_back(title, title->contentSize().height);
    }
    auto body = text(content.body, kBodySize, kInk, kTextWidth, content.centred);
    // A plain pointer; the label is kept alive by the tree it joins below.
    body_ = body.get();
    parts.emplace_back(body, body->contentSize().height);
    if (!content.note.empty()) {
        auto note = text(content.note, kNoteSize, kQuiet, kTextWidth);
        parts.emplace_back(note, note->contentSize().height);
    }
    if (!content.picturePath.empty()) {
        // A picture that gives no sprite or has no area is left out and the sheet opens without
        // it. The size check also keeps the scale from dividing by zero.
        if (auto picture = engine::Sprite::create(content.picturePath)) {
            const Size size = picture->contentSize();
            if (size.width > 0 && size.height > 0) {
                // The smaller ratio fits both limits: 480 by 180 gives min(0.5, 1, 1), so it is
                // shown at 240 by 90. The 1 keeps small pictures from being enlarged.
                picture->setScale(
                    std::min({kThumbnailWidth / size.width, kThumbnailHeight / size.height, 1.0f}));
                parts.emplace_back(picture, size.height * picture->scaleY());
            }
        }
    }
    // Padding above and below, the button row, then each part with one gap. A lone body 52 high
    // gives 72 + 70 + 52 + 18 = 212.
    float height = 2 * kPadding + kButton.height;
    for (const auto& part : parts) {
        height += part.second + kGap;
    }

    const float left = centre.x - kPanelWidth / 2;
    const float bottom = centre.y - height / 2;
    // Larger than the paper by 4 on each side and added before it, so only a rim stays visible.
    auto edge =
        engine::ColorLayer::create(kEdge, {kPanelWidth + 2 * kEdgeWidth, height + 2 * kEdgeWidth});
    edge->setPosition({left - kEdgeWidth, bottom - kEdgeWidth});
    root->addChild(edge);
    auto paper = engine::ColorLayer::create(kPaper, {kPanelWidth, height});
    paper->setPosition({left, bottom});
    root->addChild(paper);

    float top = bottom + height - kPadding;
    for (auto& [node, partHeight] : parts) {
        // Anchored at the middle of the top edge, so top is where each part begins. In the 212
        // example, measured from the panel's bottom, the body starts at 176 and top then drops by
        // 70 to 106, exactly the upper edge of the buttons; the last gap separates the two.
        node->setAnchor({0.5f, 1});
        node->setPosition({centre.x, top});
        root->addChild(node);
        top -= partHeight + kGap;
    }

    const float buttonY = bottom + kPadding + kButton.height / 2;
    // Each centre lies (170 + 40) / 2 = 105 from the middle, which leaves 40 between the buttons.
    cancelCentre_ = {centre.x - (kButton.width + kButtonGap) / 2, buttonY};
    confirmCentre_ = {centre.x + (kButton.width + kButtonGap) / 2, buttonY};
    auto cancel = engine::MenuItem::createWithNodes(buttonFace(content.cancel, kCancel),
                                                    buttonFace(content.cancel, kCancelDown),
                                                    [this](engine::MenuItem&) { answer(false); });
    cancel->setPosition(cancelCentre_);
    auto confirm = engine::MenuItem::createWithNodes(buttonFace(content.confirm, kConfirm),
                                                     buttonFace(content.confirm, kConfirmDown),
                                                     [this](engine::MenuItem&) { answer(true); });
    confirm->setPosition(confirmCentre_);
    root->addChild(engine::Menu::create({cancel, confirm}));

    engine::KeyListener back;
    // The press is only noted; the sheet closes on the release, so both halves of the keystroke
    // fall to the sheet and not to the game behind it.
    back.onPressed = [this](int key) {
        if (key == engine::KeyCode::kBack) {
            backDown_ = true;
        }
    };
    // Only a press made while the sheet is open counts: the release of the key that opened
    // it (the exit confirmation) must not close it again.
    back.onReleased = [this](int key) {
        if (key == engine::KeyCode::kBack && backDown_) {
            answer(false);
        }
    };
    root->addKeyListener(std::move(back));
    return root;
}
