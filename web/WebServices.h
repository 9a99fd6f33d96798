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

// The page cannot wait for the Web Share API's answer inside a host call: the sheet is opened
// and nothing is returned, so the desktop host's own answer (the in-game sheet or the auto
// answer) decides; the page logs what the browser's sheet answered.
class WebSharePresenter final : public SharePresenter {
  public:
    std::optional<ShareAnswer> present(const ShareRequest& request) override;
};
