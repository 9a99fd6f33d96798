#pragma once

#include <optional>
#include <string>

#include "host/services/SharePresenter.h"

struct SDL_Window;

// A share dialog as an SDL message box with Share and Cancel buttons.
class SdlSharePresenter final : public SharePresenter {
  public:
    // The dialog is modal to `parent` (not owned; may be nullptr).
    explicit SdlSharePresenter(SDL_Window* parent = nullptr) : parent_(parent) {}
    void setParent(SDL_Window* parent) { parent_ = parent; }

    std::optional<ShareAnswer> present(const ShareRequest& request) override;

    // The message box text for a request.
    static std::string messageFor(const ShareRequest& request);

  private:
    SDL_Window* parent_;
};
