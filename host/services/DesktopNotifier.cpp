/*
 * Shows reminders by starting notify-send, after checking on each call that the program and a
 * session bus are there. notify returns false when there is no launcher, when that check fails or
 * when the start fails. The launcher does not wait for the program, so true says only that it was
 * started.
 */
#include "host/services/DesktopNotifier.h"

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "host/services/SpawnProcessLauncher.h"

DesktopNotifier::DesktopNotifier(std::shared_ptr<ProcessLauncher> launcher)
    : launcher_(std::move(launcher)) {}

bool DesktopNotifier::notify(const std::string& title, const std::string& text) {
    if (!launcher_ || !serviceReachable()) {
        return false;
    }
    // "--" keeps a text that starts with '-' from being read as an option.
    return launcher_->launch("notify-send", {"--app-name=Sorvel", "--", title, escapeMarkup(text)});
}

std::string DesktopNotifier::escapeMarkup(const std::string& text) {
    std::string body;
    body.reserve(text.size());
    // One pass over the input, so the ampersand of an entity already written is not escaped again.
    for (char c : text) {
        switch (c) {
            case '&':
                body += "&amp;";
                break;
            case '<':
                body += "&lt;";
                break;
            case '>':
                body += "&gt;";
                break;
            default:
                body += c;
        }
    }
    return body;
}

bool DesktopNotifier::serviceReachable() {
    if (!SpawnProcessLauncher::isOnPath("notify-send")) {
        return false;
    }
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus && *bus) {
        return true;
    }
    // Without the variable, the bus of a systemd user session sits in the runtime folder.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // With the error_code overload a failed lookup reads as no bus instead of throwing. An empty
    // XDG_RUNTIME_DIR counts as unset.
    std::error_code error;
    return runtime && *runtime && std::filesystem::exists(std::string(runtime) + "/bus", error);
}
