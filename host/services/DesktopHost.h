#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/HostActivity.h"
#include "host/services/AdvertState.h"
#include "host/services/InstalledApps.h"
#include "host/services/NotificationSchedule.h"
#include "host/services/SharePresenter.h"

class DesktopIconAdModule;
class Notifier;
class ProcessLauncher;

// One call the game made into the host, in the order made.
struct HostCallRecord {
    std::string method;
    std::string signature;
    std::vector<HostArg> args;
    bool operator==(const HostCallRecord&) const = default;
};

// The host activity on a desktop: every host method the game calls, served by the desktop
// (a schedule file and desktop notifications, share dialogs, the browser, a list file of
// installed apps, the real network interfaces, logged adverts, an analytics file).
// Host methods run on the drawing thread; so must every call below.
class DesktopHost final : public HostActivity {
  public:
    // Runs a task on the drawing thread after the current host call has returned (the game
    // loop drains these once a frame).
    using PostTask = std::function<void(std::function<void()>)>;

    struct Services {
        // Runs share completions on the drawing thread; without it they are dropped (logged).
        PostTask post;
        // No dialogs at all: shares are answered with the auto answer.
        bool headless = false;
        // Each is shared with the caller; when empty the desktop's own is used (notify-send,
        // an SDL message box, posix_spawn).
        std::shared_ptr<Notifier> notifier;
        std::shared_ptr<SharePresenter> presenter;
        std::shared_ptr<ProcessLauncher> launcher;
    };

    explicit DesktopHost(Services services);
    ~DesktopHost() override;
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // Shows (or logs) every reminder that is due now and removes it from the schedule.
    // Returns how many were due. Call at start and now and then from the game loop.
    int pollDueNotifications();
    // The reminders still waiting.
    const std::vector<ScheduledNotification>& pendingNotifications();

    // The answer given when no dialog is shown (headless, or the dialog failed to open);
    // Complete until changed.
    void setAutoAnswer(ShareAnswer answer) { autoAnswer_ = answer; }
    ShareAnswer autoAnswer() const { return autoAnswer_; }
    bool headless() const { return headless_; }

    // Packages installed in addition to those in the list file.
    void setInstalledPackages(std::set<std::string> packages);
    // Fixes the network check's answer (for scripted runs); nullopt goes back to the machine's
    // interfaces.
    void setNetworkConnectedOverride(std::optional<bool> connected) {
        networkOverride_ = connected;
    }

    // Banner and full-screen advert state, for the renderer's placeholders.
    const AdvertState& adverts() const { return *adverts_; }
    // An icon module that keeps its state in adverts().icon.
    std::shared_ptr<DesktopIconAdModule> createIconAdModule();

    // Every host call so far, in order.
    const std::vector<HostCallRecord>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

  private:
    void registerAll();
    void add(const std::string& name, const std::string& signature, Method method);
    void share(const char* network, const std::string& text, const std::string& picture,
               bool reportCompletion);
    void openInBrowser(const std::string& method, const std::optional<std::string>& address,
                       const std::string& requested);

    PostTask post_;
    bool headless_;
    std::shared_ptr<Notifier> notifier_;
    std::shared_ptr<SharePresenter> presenter_;
    std::shared_ptr<ProcessLauncher> launcher_;
    ShareAnswer autoAnswer_ = ShareAnswer::Complete;
    NotificationSchedule schedule_;
    InstalledApps installed_;
    std::optional<bool> networkOverride_;
    std::shared_ptr<AdvertState> adverts_;
    std::vector<HostCallRecord> calls_;
};
