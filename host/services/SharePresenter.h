#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "host/overlay/DialogPresenter.h"

// A share dialog that a host brings itself and that answers inside the call (the browser's
// confirmation, say).
class SharePresenter {
  public:
    virtual ~SharePresenter() = default;
    // The player's answer, or nothing when no dialog could be shown.
    virtual std::optional<ShareAnswer> present(const ShareRequest& request) = 0;
};

// Such a dialog as the host's dialogs: shares go to it and are answered at once; it has no
// exit question, so the exit advert is only counted.
class SharePresenterDialogs final : public DialogPresenter {
  public:
    explicit SharePresenterDialogs(std::shared_ptr<SharePresenter> presenter)
        : presenter_(std::move(presenter)) {}

    bool presentShare(const ShareRequest& request, ShareAnswered answered) override {
        const std::optional<ShareAnswer> answer = presenter_->present(request);
        if (!answer) {
            return false;
        }
        if (answered) {
            answered(*answer);
        }
        return true;
    }
    bool presentExit(ExitAnswered) override { return false; }
    bool answer(bool) override { return false; }
    bool open() const override { return false; }

  private:
    std::shared_ptr<SharePresenter> presenter_;
};
