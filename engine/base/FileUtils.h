#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Where the game's files are: the writable folder for saved data, and the asset folders
// searched for every asset name. Configured once at start-up by the host.
class FileUtils {
  public:
    // The folder for saved data, always ending with '/'. Empty until set.
    static const std::string& writablePath();
    // Sets (and creates, with its parents) the writable folder; a missing '/' is added.
    // Returns false and logs when it cannot be created.
    static bool setWritablePath(const std::string& path);
    // The default writable folder: $XDG_DATA_HOME/<app>/, else ~/.local/share/<app>/.
    static std::string defaultWritablePath(const std::string& appName);

    // Asset folders, searched in order.
    static void setSearchPaths(std::vector<std::string> folders);
    static const std::vector<std::string>& searchPaths();
    // The full path of an asset name: an absolute name as it is, otherwise the first search
    // folder holding it; empty when no folder has it.
    static std::string fullPathForFilename(const std::string& name);

    static bool isFileExist(const std::string& path);
    // Creates a folder and its parents; true when it exists afterwards.
    static bool createDirectories(const std::string& path);
    // Keeps a file that cannot be used next to where it was, as "<path>.bad-<now>" (numbered
    // when that name is taken), so that the next write cannot replace the player's only copy.
    // Logs one line: "<what> <path> is unreadable; kept as <new path>, <consequence>". The new
    // path, or nothing when the file could not be moved (logged as well).
    static std::optional<std::string> setAside(const std::string& path, const char* what,
                                               const char* consequence);
    // Whole content of a file, or nothing when it is absent, unreadable or over maxBytes.
    static std::optional<std::string> readFile(const std::string& path, size_t maxBytes);
};

}  // namespace engine
