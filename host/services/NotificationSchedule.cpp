/*
 * Keeps the game's waiting reminders in memory, sorted by id, with a plist copy that is rewritten
 * as a whole after a change. The file is read lazily: the public methods go through loadIfNeeded
 * before they touch pending_, and it also sets the path_ that save writes to. Ids are checked both
 * when a reminder is scheduled and when the file is read, so there is at most one entry for each
 * permitted id.
 */
#include "host/services/NotificationSchedule.h"

#include <algorithm>
#include <utility>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Plist.h"

namespace {

constexpr const char* kListKey = "notifications";

bool isGameReminder(int id) {
    return id >= NotificationSchedule::kFirstId && id <= NotificationSchedule::kLastId;
}

}  // namespace

void NotificationSchedule::schedule(ScheduledNotification notification) {
    if (!isGameReminder(notification.id)) {
        engine::logWarning("reminder %d refused: the game's reminders are %d to %d",
                           notification.id, kFirstId, kLastId);
        return;
    }
    loadIfNeeded();
    // Erasing the old entry first keeps ids unique; lower_bound then finds the slot that keeps the
    // list sorted. With ids 1 and 3 waiting, id 2 goes in before 3.
    std::erase_if(pending_, [&](const auto& n) { return n.id == notification.id; });
    auto at = std::lower_bound(pending_.begin(), pending_.end(), notification.id,
                               [](const auto& n, int id) { return n.id < id; });
    pending_.insert(at, std::move(notification));
    save();
}

void NotificationSchedule::cancel(int id) {
    loadIfNeeded();
    if (std::erase_if(pending_, [id](const auto& n) { return n.id == id; }) > 0) {
        save();
    }
}

std::vector<ScheduledNotification> NotificationSchedule::takeDue(int64_t now) {
    loadIfNeeded();
    std::vector<ScheduledNotification> due;
    // A due entry is copied out before it is erased. A due time equal to now counts as due.
    std::erase_if(pending_, [&](const auto& n) {
        if (n.dueTime > now) {
            return false;
        }
        due.push_back(n);
        return true;
    });
    // Saved before the reminders are handed over, so the next load does not bring them back; a
    // poll with nothing due writes nothing.
    if (!due.empty()) {
        save();
    }
    // pending_ is in id order, and the stable sort keeps that order for equal times: ids 1, 2 and
    // 3 due at 50, 40 and 50 come out as 2, 1, 3.
    std::stable_sort(due.begin(), due.end(),
                     [](const auto& a, const auto& b) { return a.dueTime < b.dueTime; });
    return due;
}

const std::vector<ScheduledNotification>& NotificationSchedule::pending() {
    loadIfNeeded();
    return pending_;
}

void NotificationSchedule::loadIfNeeded() {
    std::string path = engine::FileUtils::writablePath() + kFileName;
    // The path is worked out on each call. When the folder has changed, the list in memory is
    // replaced by the new file's, not merged with it.
    if (loaded_ && path == path_) {
        return;
    }
    path_ = path;
    // Set before the read, so a missing or unusable file is not tried again on each call.
    loaded_ = true;
    pending_.clear();
    auto result = engine::Plist::load(path_);
    if (result.status == engine::Plist::Status::Missing) {
        return;
    }
    const engine::Value* list = result.root.find(kListKey);
    if (result.status != engine::Plist::Status::Ok || !list ||
        list->type() != engine::Value::Type::Array) {
        engine::logWarning("notification schedule %s is unusable; starting an empty one",
                           path_.c_str());
        return;
    }
    size_t dropped = 0;
    for (const auto& entry : list->asArray()) {
        const engine::Value* id = entry.find("id");
        const engine::Value* text = entry.find("text");
        const engine::Value* due = entry.find("due");
        if (!id || !text || !due || id->type() != engine::Value::Type::Integer ||
            text->type() != engine::Value::Type::String ||
            due->type() != engine::Value::Type::Integer) {
            engine::logWarning("notification schedule: skipping a malformed entry");
            continue;
        }
        // Only the game's reminders, one each (the last entry of an id counts): a tampered
        // file must not flood the desktop with notifications.
        if (!isGameReminder(id->asInt())) {
            ++dropped;
            continue;
        }
        // erase_if returns how many it removed, so a repeated id also counts as dropped. Entries
        // with ids 1, 1 and 7 leave one reminder and a count of 2.
        dropped += std::erase_if(pending_, [&](const auto& n) { return n.id == id->asInt(); });
        pending_.push_back({id->asInt(), text->asString(), due->asInt64()});
    }
    // The file may list ids in any order, but the lower_bound in schedule needs them sorted.
    std::sort(pending_.begin(), pending_.end(),
              [](const auto& a, const auto& b) { return a.id < b.id; });
    if (dropped > 0) {
        engine::logWarning(
            "notification schedule: %zu entries that are not the game's reminders "
            "%d to %d (or repeat one) dropped",
            dropped, kFirstId, kLastId);
        // Rewrites the file without the dropped entries. Malformed ones are not counted, so they
        // alone do not cause a write.
        save();
    }
}

void NotificationSchedule::save() {
    // Without a folder path_ is only the bare file name, so nothing is written and the list in
    // memory is all there is.
    if (engine::FileUtils::writablePath().empty()) {
        engine::logWarning("no writable folder: reminders are kept only until the game ends");
        return;
    }
    engine::ValueArray list;
    for (const auto& n : pending_) {
        // Filled key by key: GCC 12 misreads brace-initialised maps of variants as
        // uninitialised.
        engine::ValueMap entry;
        entry["id"] = engine::Value(n.id);
        entry["text"] = engine::Value(n.text);
        entry["due"] = engine::Value(n.dueTime);
        list.emplace_back(std::move(entry));
    }
    engine::ValueMap root;
    root[kListKey] = engine::Value(std::move(list));
    if (!engine::Plist::writeDictionary(path_, root)) {
        engine::logError("notification schedule could not be written to %s", path_.c_str());
    }
}
