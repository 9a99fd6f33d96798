#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/HostActivity.h"
#include "host/overlay/DialogPresenter.h"
#include "host/services/AdvertState.h"
#include "host/services/InstalledApps.h"
#include "host/services/NotificationSchedule.h"

class DesktopIconAdModule;
class Notifier;
class ProcessLauncher;
class ReminderTimers;

// One call the game made into the host, in the order made.
struct HostCallRecord {
    std::string method;
    std::string signature;
    std::vector<HostArg> args;
    bool operator==(const HostCallRecord&) const = default;
};

// The host activity on a desktop: every host method the game calls, served by the desktop
// (reminders as systemd user timers or in a schedule file, a share sheet and an exit
// confirmation in the game window, the browser, a list file of installed apps, the real
// network interfaces, advert stand-ins, an analytics file).
// Host methods run on the drawing thread; so must every call below.
class DesktopHost final : public HostActivity {
  public:
    // Runs a task on the drawing thread after the current host call has returned (the game
    // loop drains these once a frame).
    using PostTask = std::function<void(std::function<void()>)>;

    struct Services {
        // Runs share completions on the drawing thread; without it they are dropped (logged).
        PostTask post;
        // Scripted, bot and headless runs: dialogs are shown, then answered by the host on
        // the next frame (shares with the auto answer, the exit confirmation with 取消); no
        // browser opens for them and due reminders are logged, not shown.
        bool automated = false;
        // Ends the game as closing the window does (退出 on the exit confirmation).
        std::function<void()> quit;
        // The share sheet and the exit confirmation; empty: shares take the auto answer at
        // once and the exit advert is only logged.
        std::shared_ptr<DialogPresenter> dialogs;
        // Reminders as desktop timers that outlive the game; empty: they are kept in the
        // schedule file and shown while the game runs.
        std::shared_ptr<ReminderTimers> timers;
        // Each is shared with the caller; when empty the desktop's own is used (notify-send,
        // posix_spawn).
        std::shared_ptr<Notifier> notifier;
        std::shared_ptr<ProcessLauncher> launcher;
    };

    explicit DesktopHost(Services services);
    ~DesktopHost() override;
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // Shows (or logs) every reminder in the schedule file that is due now and removes it.
    // Returns how many were due. Call at start and now and then from the game loop.
    int pollDueNotifications();
    // The reminders still waiting in the schedule file.
    const std::vector<ScheduledNotification>& pendingNotifications();
    // Waits until the reminder timers asked for so far are made; any that could not be are
    // kept in the schedule file instead. Call before the process ends.
    void finishReminders();

    // The answer the host gives for the player in automated runs (and when no sheet can be
    // shown); Complete until changed.
    void setAutoAnswer(ShareAnswer answer) { autoAnswer_ = answer; }
    ShareAnswer autoAnswer() const { return autoAnswer_; }
    bool automated() const { return automated_; }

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
    void finishShare(const std::string& network, const std::string& text, ShareAnswer answer,
                     bool reportCompletion, bool byPlayer);
    void confirmExit();
    // In automated runs, the open dialog is answered on the next frame.
    void answerForThePlayer(bool confirm);
    void takeFailedTimers();
    void openInBrowser(const std::string& method, const std::optional<std::string>& address,
                       const std::string& requested);

    PostTask post_;
    bool automated_;
    std::function<void()> quit_;
    std::shared_ptr<DialogPresenter> dialogs_;
    std::shared_ptr<ReminderTimers> timers_;
    std::shared_ptr<Notifier> notifier_;
    std::shared_ptr<ProcessLauncher> launcher_;
    bool toldFileReminders_ = false;
    ShareAnswer autoAnswer_ = ShareAnswer::Complete;
    NotificationSchedule schedule_;
    InstalledApps installed_;
    std::optional<bool> networkOverride_;
    std::shared_ptr<AdvertState> adverts_;
    std::vector<HostCallRecord> calls_;
};
