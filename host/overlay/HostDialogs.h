#pragma once

#include "host/overlay/DialogPresenter.h"
#include "host/overlay/HostSheet.h"

// The share sheet and the exit confirmation as HostSheets in the game window. The share
// sheet names the network and shows the words of the text (the link small beneath them) and
// the picture, never the picture's path.
class HostDialogs final : public DialogPresenter {
  public:
    static constexpr const char* kShare = "分享";
    static constexpr const char* kCancel = "取消";
    static constexpr const char* kQuit = "退出";
    static constexpr const char* kQuitQuestion = "退出游戏？";

    bool presentShare(const ShareRequest& request, ShareAnswered answered) override;
    bool presentExit(ExitAnswered answered) override;
    bool answer(bool confirm) override { return sheet_.answer(confirm); }
    bool open() const override { return sheet_.shown(); }

    // What the share sheet shows for a request.
    static SheetContent shareContent(const ShareRequest& request);
    const HostSheet& sheet() const { return sheet_; }

  private:
    HostSheet sheet_;
};
