#pragma once

#include <map>
#include <memory>
#include <string>

namespace engine {

// Player settings as integers by key, kept in their own property list in the writable
// folder. Values change in memory at once; flush() writes them out (durably, off the
// drawing thread).
class KeyValueStore {
  public:
    // Reads the file at path (absent: no settings yet). A file that cannot be read is moved
    // aside to "<path>.bad-<now>" and the defaults apply.
    explicit KeyValueStore(std::string path);

    // The current runtime's store in FileUtils::writablePath() + "settings.plist", opened on
    // first use.
    static KeyValueStore& shared();

    int getInteger(const std::string& key, int defaultValue) const;
    void setInteger(const std::string& key, int value);
    // Queues the current settings for writing; waitForDisk() blocks until written.
    void flush();
    void waitForDisk();

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::map<std::string, int> values_;
};

}  // namespace engine
