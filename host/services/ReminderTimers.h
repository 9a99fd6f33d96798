#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/services/NotificationSchedule.h"
#include "host/services/ProcessLauncher.h"

// Reminders as transient timers of the systemd user session, each running notify-send at its
// time, so they arrive after the game has ended:
//   systemd-run --user --on-active=3600s --unit=sorvel-reminder-1 ... notify-send ... TEXT
// and cancelled with `systemctl --user stop sorvel-reminder-1.timer`. The commands run in the
// order asked, each after the one before has ended, on a thread of their own (they would stall
// a frame). Arguments go to the programs as a vector, never through a shell.
class ReminderTimers {
  public:
    // `launcher` runs the commands (shared with the caller); `notifySend` is the absolute
    // path the timers run.
    ReminderTimers(std::shared_ptr<ProcessLauncher> launcher, std::string notifySend);
    // Waits for the commands asked for so far.
    ~ReminderTimers();
    ReminderTimers(const ReminderTimers&) = delete;
    ReminderTimers& operator=(const ReminderTimers&) = delete;

    // The desktop's timers when it has them: systemd-run, systemctl and notify-send on PATH
    // and a user session bus. Nothing otherwise.
    static std::shared_ptr<ReminderTimers> forThisDesktop(
        std::shared_ptr<ProcessLauncher> launcher);

    // `reminder.dueTime` is only kept for failures().
    void schedule(const ScheduledNotification& reminder, int seconds);
    void cancel(int id);
    // Blocks until every command asked for so far has ended.
    void waitUntilIdle();
    // The reminders whose timer could not be made, each once (any thread).
    std::vector<ScheduledNotification> takeFailures();

    static std::string unitName(int id);  // "sorvel-reminder-<id>"
    // The text goes to notify-send with its markup characters escaped.
    static std::vector<std::string> scheduleArguments(int id, int seconds, const std::string& text,
                                                      const std::string& notifySend);
    static std::vector<std::string> cancelArguments(int id);

  private:
    struct Job {
        std::string program;
        std::vector<std::string> args;
        std::optional<ScheduledNotification> reminder;  // set for a schedule
        int cancelledId = 0;                            // for a cancel
    };
    void enqueue(Job job);
    void work();

    std::shared_ptr<ProcessLauncher> launcher_;
    std::string notifySend_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::vector<ScheduledNotification> failures_;
    std::thread worker_;  // last: started once everything above exists
};
