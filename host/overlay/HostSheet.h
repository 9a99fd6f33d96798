#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/base/Geometry.h"
#include "engine/scene/Node.h"

namespace engine {
class Label;
}

// What a host sheet says.
struct SheetContent {
    std::string title;        // the first line, larger; may be empty
    std::string body;         // wrapped to HostSheet::kTextWidth
    bool centred = false;     // the body's lines centred (short questions) instead of ranged left
    std::string note;         // a small line under the body; may be empty
    std::string picturePath;  // shown as a thumbnail; empty: none
    std::string confirm;      // the right-hand button ("分享", "退出")
    std::string cancel;       // the left-hand button ("取消")
};

// A dialog the host draws in the game window with the game's font: a dimmed screen and a panel
// (the game's window frame and buttons, from the shared atlas when it is loaded) centred on the
// running scene's visible area, with two buttons. It is a modal overlay of the scene runner, so it
// takes every touch and key while it is open and no scene or tag of the game changes. The back key
// answers it like the cancel button. Drawing thread only.
class HostSheet {
  public:
    // Called once with true for the confirm button, false for cancel or the back key.
    using Answered = std::function<void(bool confirmed)>;

    static constexpr const char* kFont = "fonts/boku2bold.ttf";
    // The nine-slice frame of the game's windows (an atlas frame), the panel when it loaded.
    static constexpr const char* kFrame = "window_waku.png";
    static constexpr float kTextWidth = 400;  // design points
    static constexpr float kThumbnailWidth = 240;
    static constexpr float kThumbnailHeight = 180;

    HostSheet() = default;
    ~HostSheet();
    HostSheet(const HostSheet&) = delete;
    HostSheet& operator=(const HostSheet&) = delete;

    // Opens the sheet; an open one is answered as cancelled first.
    void show(const SheetContent& content, Answered answered);
    // Answers as the button would and closes the sheet. False when none is open.
    bool answer(bool confirmed);
    // Closes without answering (the answer is dropped).
    void dismiss();
    bool shown() const { return root_ != nullptr; }

    // For tests and tools: the open sheet's nodes and where its buttons are (design points).
    engine::Node* root() const { return root_.get(); }
    engine::Label* bodyLabel() const { return body_; }
    engine::Node* panel() const { return panel_; }
    engine::Vec2 confirmCentre() const { return confirmCentre_; }
    engine::Vec2 cancelCentre() const { return cancelCentre_; }

  private:
    std::shared_ptr<engine::Node> build(const SheetContent& content);

    std::shared_ptr<engine::Node> root_;
    Answered answered_;
    engine::Label* body_ = nullptr;
    engine::Node* panel_ = nullptr;  // the paper the parts and the buttons are on
    engine::Vec2 confirmCentre_;
    engine::Vec2 cancelCentre_;
    bool backDown_ = false;  // the back key went down while the sheet was open
};
