#pragma once

#include <string>
#include <vector>

#include "host/services/Notifier.h"
#include "host/services/ProcessLauncher.h"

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

// Where the browser has the Web Share API, the host's share methods open the browser's sheet
// instead: its promise resolving is the completion (callbackShare() for the methods that
// report one), rejecting is a cancel. Nothing is registered when the browser has none: the
// game's own share sheet then asks, as on the desktop, and 分享 opens the network's share
// page in a new tab.
void registerWebShare(DesktopHost& host);
