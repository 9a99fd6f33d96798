#pragma once

#include <memory>
#include <string>

#include "host/services/Notifier.h"
#include "host/services/ProcessLauncher.h"

// Sends notifications through the desktop's notification service with `notify-send`, when
// the program is installed and a session bus is there to carry them.
class DesktopNotifier final : public Notifier {
  public:
    // `launcher` starts notify-send (shared with the caller).
    explicit DesktopNotifier(std::shared_ptr<ProcessLauncher> launcher);
    bool notify(const std::string& title, const std::string& text) override;

    // Whether notify-send is on PATH and a session bus address is known.
    static bool serviceReachable();
    // The text as a notification body, which the service reads as markup: '&', '<' and '>'
    // as entities, so that the text shows as it is written.
    static std::string escapeMarkup(const std::string& text);

  private:
    std::shared_ptr<ProcessLauncher> launcher_;
};
