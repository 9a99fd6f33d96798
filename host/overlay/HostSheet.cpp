#include "host/overlay/HostSheet.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/image/SpriteFrameCache.h"
#include "engine/input/KeyListener.h"
#include "engine/scene/ColorLayer.h"
#include "engine/scene/Label.h"
#include "engine/scene/NineSliceSprite.h"
#include "engine/scene/SceneRunner.h"
#include "engine/scene/Sprite.h"
#include "engine/text/TextRenderer.h"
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
constexpr float kPanelWidth = HostSheet::kTextWidth + 2 * kPadding;
constexpr Size kButton{170, 70};
constexpr float kButtonGap = 40;
constexpr float kTitleSize = 30;
constexpr float kBodySize = 26;
constexpr float kNoteSize = 18;
constexpr float kButtonTextSize = 28;
// Room kept between the panel and the edges of the visible area.
constexpr float kMargin = 24;
// The note (a link, say) takes at most this part of the room the text has.
constexpr float kNoteShare = 0.25f;
// The game's window frame and buttons in the shared atlas; without them (an atlas that did
// not load) the sheet is drawn as a plain rectangle with plain buttons.
constexpr engine::Rect kFrameCaps{60, 60, 60, 60};
constexpr const char* kConfirmFrame = "button_0.png";
constexpr const char* kCancelFrame = "button_1.png";
// The pressed look of the game's picture buttons.
constexpr Color3B kPressedTint{166, 166, 166};
constexpr float kPressedScale = 0.95f;

// Far larger than any view, so the dimming reaches into bars and past every edge.
constexpr float kDimReach = 8192;

engine::TextStyle textStyle(float size, float width, bool centred) {
    engine::TextStyle style;
    style.fontFile = HostSheet::kFont;
    style.fontSize = size;
    style.dimensions = {width, 0};
    style.align = centred ? engine::TextAlign::Center : engine::TextAlign::Left;
    return style;
}

std::shared_ptr<engine::Label> text(const std::string& utf8, float size, Color3B colour,
                                    float width = 0, bool centred = true) {
    auto label = engine::Label::create(utf8, textStyle(size, width, centred));
    label->setColor(colour);
    return label;
}

void dropLastCharacter(std::string& utf8) {
    while (!utf8.empty() && (static_cast<unsigned char>(utf8.back()) & 0xC0) == 0x80) {
        utf8.pop_back();
    }
    if (!utf8.empty()) {
        utf8.pop_back();
    }
}

// The text as laid out in `style`, cut after the lines that fit in `room` points of height
// (at least one), the last one ending in "…". The whole text when it fits.
std::string fitLines(const std::string& utf8, const engine::TextStyle& style, float room) {
    const auto whole = engine::TextRenderer::layout(utf8, style);
    if (!whole || whole->contentSize.height <= room || whole->lines.empty() ||
        whole->lineHeight <= 0) {
        return utf8;
    }
    const size_t keep =
        std::clamp<size_t>(static_cast<size_t>(room / whole->lineHeight), 1, whole->lines.size());
    std::string head;
    for (size_t i = 0; i + 1 < keep; ++i) {
        head += whole->lines[i].text + "\n";
    }
    std::string last = whole->lines[keep - 1].text;
    // The mark may not fit beside the last line's characters: they give way one by one.
    for (;;) {
        const std::string text = head + last + "…";
        const auto cut = engine::TextRenderer::layout(text, style);
        if (!cut || cut->lines.size() <= keep || last.empty()) {
            return text;
        }
        dropLastCharacter(last);
    }
}

// A button's face: the game's button picture scaled into kButton with the caption over it,
// or a plain coloured rectangle when the picture is missing.
std::shared_ptr<engine::Node> buttonFace(const std::string& caption, const char* frame,
                                         bool pressed, Color4B plain) {
    std::shared_ptr<engine::Node> face;
    auto picture = engine::SpriteFrameCache::shared().find(frame)
                       ? engine::Sprite::createWithFrameName(frame)
                       : nullptr;
    if (picture && picture->contentSize().width > 0 && picture->contentSize().height > 0) {
        face = engine::Node::create();
        face->setContentSize(kButton);
        const Size size = picture->contentSize();
        const float scale = std::min(kButton.width / size.width, kButton.height / size.height) *
                            (pressed ? kPressedScale : 1.0f);
        picture->setScale(scale);
        picture->setPosition({kButton.width / 2, kButton.height / 2});
        if (pressed) {
            picture->setColor(kPressedTint);
        }
        face->addChild(picture);
    } else {
        face = engine::ColorLayer::create(plain, kButton);
    }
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
    engine::SceneRunner::shared().removeOverlay(root_.get());
    root_.reset();
    answered_ = nullptr;
    body_ = nullptr;
    panel_ = nullptr;
}

std::shared_ptr<engine::Node> HostSheet::build(const SheetContent& content) {
    const engine::SceneRunner& runner = engine::SceneRunner::shared();
    const Vec2 origin = runner.visibleOrigin();
    const Size visible = runner.visibleSize();
    const Vec2 centre{origin.x + visible.width / 2, origin.y + visible.height / 2};

    auto root = engine::Node::create();
    auto dim = engine::ColorLayer::create(kDim, {2 * kDimReach, 2 * kDimReach});
    dim->setPosition({centre.x - kDimReach, centre.y - kDimReach});
    root->addChild(dim);

    // The parts from the top down, then the panel sized to hold them. However long the words
    // and the note, the panel stays inside the visible area with its buttons: they are cut
    // to the lines that fit.
    std::shared_ptr<engine::Label> title;
    if (!content.title.empty()) {
        title = text(content.title, kTitleSize, kInk, kPanelWidth - 2 * kPadding);
    }
    std::shared_ptr<engine::Sprite> picture;
    if (!content.picturePath.empty()) {
        picture = engine::Sprite::create(content.picturePath);
        const Size size = picture ? picture->contentSize() : Size{};
        if (size.width > 0 && size.height > 0) {
            picture->setScale(
                std::min({kThumbnailWidth / size.width, kThumbnailHeight / size.height, 1.0f}));
        } else {
            picture = nullptr;
        }
    }
    float room = visible.height - 2 * kMargin - 2 * kPadding - kButton.height - kGap;
    if (title) {
        room -= title->contentSize().height + kGap;
    }
    if (picture) {
        room -= picture->contentSize().height * picture->scaleY() + kGap;
    }
    std::shared_ptr<engine::Label> note;
    if (!content.note.empty()) {
        room -= kGap;
        const engine::TextStyle style = textStyle(kNoteSize, kTextWidth, true);
        note =
            text(fitLines(content.note, style, room * kNoteShare), kNoteSize, kQuiet, kTextWidth);
        room -= note->contentSize().height;
    }
    const engine::TextStyle bodyStyle = textStyle(kBodySize, kTextWidth, content.centred);
    auto body =
        text(fitLines(content.body, bodyStyle, room), kBodySize, kInk, kTextWidth, content.centred);
    body_ = body.get();

    std::vector<std::pair<std::shared_ptr<engine::Node>, float>> parts;  // node, its height
    if (title) {
        parts.emplace_back(title, title->contentSize().height);
    }
    parts.emplace_back(body, body->contentSize().height);
    if (note) {
        parts.emplace_back(note, note->contentSize().height);
    }
    if (picture) {
        parts.emplace_back(picture, picture->contentSize().height * picture->scaleY());
    }
    float height = 2 * kPadding + kButton.height;
    for (const auto& part : parts) {
        height += part.second + kGap;
    }

    const float left = centre.x - kPanelWidth / 2;
    const float bottom = centre.y - height / 2;
    if (engine::SpriteFrameCache::shared().find(HostSheet::kFrame)) {
        auto frame = engine::NineSliceSprite::createWithFrameName(HostSheet::kFrame, kFrameCaps);
        if (frame) {
            frame->setAnchor({0, 0});
            frame->setContentSize({kPanelWidth, height});
            frame->setPosition({left, bottom});
            panel_ = frame.get();
            root->addChild(frame);
        }
    }
    if (!panel_) {
        auto edge = engine::ColorLayer::create(
            kEdge, {kPanelWidth + 2 * kEdgeWidth, height + 2 * kEdgeWidth});
        edge->setPosition({left - kEdgeWidth, bottom - kEdgeWidth});
        root->addChild(edge);
        auto paper = engine::ColorLayer::create(kPaper, {kPanelWidth, height});
        paper->setPosition({left, bottom});
        panel_ = paper.get();
        root->addChild(paper);
    }

    float top = bottom + height - kPadding;
    for (auto& [node, partHeight] : parts) {
        node->setAnchor({0.5f, 1});
        node->setPosition({centre.x, top});
        root->addChild(node);
        top -= partHeight + kGap;
    }

    const float buttonY = bottom + kPadding + kButton.height / 2;
    cancelCentre_ = {centre.x - (kButton.width + kButtonGap) / 2, buttonY};
    confirmCentre_ = {centre.x + (kButton.width + kButtonGap) / 2, buttonY};
    auto cancel = engine::MenuItem::createWithNodes(
        buttonFace(content.cancel, kCancelFrame, false, kCancel),
        buttonFace(content.cancel, kCancelFrame, true, kCancelDown),
        [this](engine::MenuItem&) { answer(false); });
    cancel->setPosition(cancelCentre_);
    auto confirm = engine::MenuItem::createWithNodes(
        buttonFace(content.confirm, kConfirmFrame, false, kConfirm),
        buttonFace(content.confirm, kConfirmFrame, true, kConfirmDown),
        [this](engine::MenuItem&) { answer(true); });
    confirm->setPosition(confirmCentre_);
    root->addChild(engine::Menu::create({cancel, confirm}));

    engine::KeyListener back;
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
