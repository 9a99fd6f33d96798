#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/services/Notifier.h"
#include "host/services/ProcessLauncher.h"
#include "host/services/SharePresenter.h"

// The host services a browser has, behind the desktop host's service interfaces.

// Reminders through the Notification API when the page may show them; false otherwise (the
// host then logs them, and the next visit shows what fell due).
class WebNotifier final : public Notifier {
  public:
    bool notify(const std::string& title, const std::string& text) override;
};

// Opens the addresses the desktop would hand to xdg-open in a new tab; any other program is
// refused with one log line.
class WebLauncher final : public ProcessLauncher {
  public:
    bool launch(const std::string& program, const std::vector<std::string>& args) override;
};

class DesktopHost;

// Where the browser has no Web Share API: the page's own confirmation dialog, which answers
// inside the host call as the desktop's dialog does.
class WebSharePresenter final : public SharePresenter {
  public:
    std::optional<ShareAnswer> present(const ShareRequest& request) override;
};

// Where the browser has the Web Share API, the host's share methods open the browser's sheet
// instead: its promise resolving is the completion (callbackShare() for the methods that
// report one), rejecting is a cancel. Nothing is registered when the browser has none.
void registerWebShare(DesktopHost& host);
