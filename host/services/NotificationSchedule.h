#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A reminder waiting to be shown.
struct ScheduledNotification {
    int id = 0;
    std::string text;
    int64_t dueTime = 0;  // seconds since the epoch (wall clock)
    bool operator==(const ScheduledNotification&) const = default;
};

// The reminders the game has scheduled, kept in "notifications.plist" in the writable folder
// so that they are still due after the game has ended. Every change is written durably
// before it returns. The game has three reminders, ids 1 to 3; the list holds nothing else,
// whatever the file says.
class NotificationSchedule {
  public:
    static constexpr const char* kFileName = "notifications.plist";
    static constexpr int kFirstId = 1;
    static constexpr int kLastId = 3;

    // Adds a reminder, replacing one with the same id; an id outside kFirstId..kLastId is
    // refused (logged).
    void schedule(ScheduledNotification notification);
    // Removes the reminder with that id (nothing when there is none).
    void cancel(int id);
    // Removes and returns the reminders due at `now` or earlier, in due order.
    std::vector<ScheduledNotification> takeDue(int64_t now);
    // Every waiting reminder, ordered by id.
    const std::vector<ScheduledNotification>& pending();

  private:
    void loadIfNeeded();
    void save();

    // The file the list was read from; read again when the writable folder changes.
    std::string path_;
    bool loaded_ = false;
    std::vector<ScheduledNotification> pending_;
};
