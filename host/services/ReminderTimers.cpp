/*
 * Makes and cancels reminder timers by running systemd-run and systemctl from one worker thread.
 * schedule and cancel only queue a Job, so the caller never waits for a command; work runs the
 * jobs one by one and puts reminders whose timer could not be made into failures_. mutex_ guards
 * the queue, both flags and the failures, and changed_ wakes the worker as well as waitUntilIdle.
 * To learn how everything queued so far went, call waitUntilIdle and then takeFailures.
 */
#include "host/services/ReminderTimers.h"

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "engine/base/Log.h"
#include "host/services/DesktopNotifier.h"
#include "host/services/SpawnProcessLauncher.h"

namespace {

constexpr const char* kSystemdRun = "systemd-run";
constexpr const char* kSystemctl = "systemctl";

// The systemd user manager is reached over the session bus, whose socket sits in the runtime
// folder when no address is given.
bool userBusExists() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus && *bus) {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    return runtime && *runtime && std::filesystem::exists(std::string(runtime) + "/bus", error);
}

}  // namespace

ReminderTimers::ReminderTimers(std::shared_ptr<ProcessLauncher> launcher, std::string notifySend)
    : launcher_(std::move(launcher)),
      notifySend_(std::move(notifySend)),
      worker_([this] { work(); }) {}

ReminderTimers::~ReminderTimers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep. The join then lasts until the queue is empty.
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

std::shared_ptr<ReminderTimers> ReminderTimers::forThisDesktop(
    std::shared_ptr<ProcessLauncher> launcher) {
    const std::optional<std::string> notifySend = SpawnProcessLauncher::findOnPath("notify-send");
    // If any part is missing the result is null, and no worker thread has been started.
    if (!notifySend || !SpawnProcessLauncher::isOnPath(kSystemdRun) ||
        !SpawnProcessLauncher::isOnPath(kSystemctl) || !userBusExists()) {
        return nullptr;
    }
    return std::make_shared<ReminderTimers>(std::move(launcher), *notifySend);
}

std::string ReminderTimers::unitName(int id) {
    return "sorvel-reminder-" + std::to_string(id);
}

// The first "--" ends systemd-run's own options, and what follows is the command the timer runs.
// The second ends notify-send's options, so a text starting with '-' stays text. Id 1 in 3600
// seconds gives --on-active=3600s and --unit=sorvel-reminder-1.
std::vector<std::string> ReminderTimers::scheduleArguments(int id, int seconds,
                                                           const std::string& text,
                                                           const std::string& notifySend) {
    // --collect: a run that failed leaves no unit behind to block the name next time.
    return {"--user",
            "--quiet",
            "--collect",
            "--on-active=" + std::to_string(seconds) + "s",
            "--unit=" + unitName(id),
            "--description=Sorvel reminder " + std::to_string(id),
            "--",
            notifySend,
            "--app-name=Sorvel",
            "--",
            "Sorvel",
            DesktopNotifier::escapeMarkup(text)};
}

std::vector<std::string> ReminderTimers::cancelArguments(int id) {
    return {"--user", "--quiet", "stop", unitName(id) + ".timer"};
}

// A unit name can belong to one waiting timer only. To replace a reminder, queue cancel for its id
// first; otherwise systemd-run fails and the reminder ends up in failures_.
void ReminderTimers::schedule(const ScheduledNotification& reminder, int seconds) {
    enqueue({kSystemdRun, scheduleArguments(reminder.id, seconds, reminder.text, notifySend_),
             reminder, 0});
}

void ReminderTimers::cancel(int id) {
    enqueue({kSystemctl, cancelArguments(id), std::nullopt, id});
}

void ReminderTimers::enqueue(Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void ReminderTimers::waitUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A running job has already left the queue, so an empty queue alone does not mean idle; busy_
    // covers that gap.
    changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

std::vector<ScheduledNotification> ReminderTimers::takeFailures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(failures_, {});
}

void ReminderTimers::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Stopping does not end the loop while jobs remain: they are still run, and the return
        // below is reached only with an empty queue.
        changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) {
            return;  // stopping, and everything asked for is done
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        // The lock is released while the command runs, so that schedule, cancel and takeFailures
        // do not have to wait for it.
        lock.unlock();
        const std::optional<int> status = launcher_->run(job.program, job.args);
        lock.lock();
        busy_ = false;
        // Jobs run in order, so this clears only failures of schedules queued before the cancel; a
        // later schedule of the same id can still add its own.
        if (!job.reminder) {
            // A cancelled reminder is not kept for the game either.
            std::erase_if(failures_, [&job](const auto& r) { return r.id == job.cancelledId; });
        }
        // Stopping a timer that has already gone off (or never was) fails too: only a timer
        // that could not be made matters.
        if (job.reminder && status != 0) {
            // The test above also holds for an empty status, which means that the program did not
            // start or did not exit normally.
            const std::string why = status ? "ended with status " + std::to_string(*status)
                                           : std::string("could not be started");
            engine::logWarning("reminder %d: %s %s; it is kept for the game to show instead",
                               job.reminder->id, kSystemdRun, why.c_str());
            failures_.push_back(*job.reminder);
        }
        // Sent after the failure is recorded and under the same lock, so a caller back from
        // waitUntilIdle finds it in takeFailures.
        changed_.notify_all();
    }
}
