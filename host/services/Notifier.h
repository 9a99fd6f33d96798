#pragma once

#include <string>

// Shows a reminder to the player outside the game window.
class Notifier {
  public:
    virtual ~Notifier() = default;
    // True when the desktop has taken the notification; false when no notification service
    // is reachable (the caller then logs it instead).
    virtual bool notify(const std::string& title, const std::string& text) = 0;
};
