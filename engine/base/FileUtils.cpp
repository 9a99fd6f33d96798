/*
 * Finds, reads and sets aside files for the engine, using a writable folder and a list of search
 * folders held by the current runtime. Both are stored with a trailing slash, so lookups simply
 * append a name to a folder. Failures come back as an empty path, an empty optional or false, and
 * several are logged here as well.
 */
#include "engine/base/FileUtils.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/base/StringFormat.h"
#include "engine/runtime/Runtime.h"

namespace engine {
namespace {

FilePaths& paths() {
    return Runtime::current().files();
}

// Turns "data" into "data/" and leaves "data/" alone; an empty path becomes "/".
std::string withSlash(std::string path) {
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    return path;
}

}  // namespace

const std::string& FileUtils::writablePath() {
    return paths().writable;
}

bool FileUtils::setWritablePath(const std::string& path) {
    if (path.empty()) {
        logError("writable folder: empty path");
        return false;
    }
    // The folder must exist before it is stored, so a failed call leaves the previous writable
    // path in force.
    if (!createDirectories(path)) {
        logError("writable folder %s cannot be created", path.c_str());
        return false;
    }
    paths().writable = withSlash(path);
    return true;
}

std::string FileUtils::defaultWritablePath(const std::string& appName) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored in favour of HOME. With HOME=/home/u and appName "demo"
    // the result is /home/u/.local/share/demo/; nothing is created here.
    if (xdg && xdg[0] == '/') {
        return withSlash(std::string(xdg)) + appName + "/";
    }
    const char* home = std::getenv("HOME");
    std::string base = home && home[0] ? std::string(home) : std::string(".");
    return withSlash(base) + ".local/share/" + appName + "/";
}

void FileUtils::setSearchPaths(std::vector<std::string> folders) {
    for (auto& folder : folders) {
        folder = withSlash(std::move(folder));
    }
    paths().search = std::move(folders);
}

const std::vector<std::string>& FileUtils::searchPaths() {
    return paths().search;
}

std::string FileUtils::fullPathForFilename(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    // An absolute name skips the search folders, but must still be an existing file.
    if (name.front() == '/') {
        return isFileExist(name) ? name : std::string();
    }
    // The first folder holding the file wins, so the order of the search paths decides between
    // files of the same name.
    for (const auto& folder : paths().search) {
        std::string candidate = folder + name;
        if (isFileExist(candidate)) {
            return candidate;
        }
    }
    return {};
}

bool FileUtils::isFileExist(const std::string& path) {
    struct stat info {};
    // A folder does not count as a file; a symbolic link to a regular file does, since stat
    // follows links.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FileUtils::createDirectories(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // Judged by what exists afterwards, because create_directories also returns false when the
    // folder was already there.
    return std::filesystem::is_directory(path, error);
}

std::optional<std::string> FileUtils::setAside(const std::string& path, const char* what,
                                               const char* consequence) {
    // A second damaged file within the same second gets a numbered name.
    std::string base = format("%s.bad-%d", path.c_str(), Clock::now());
    std::string target = base;
    // Tries x.bad-500, then x.bad-500-1, then x.bad-500-2, since rename would silently replace a
    // copy kept earlier.
    for (int n = 1; isFileExist(target); ++n) {
        target = format("%s-%d", base.c_str(), n);
    }
    if (std::rename(path.c_str(), target.c_str()) != 0) {
        logError("%s %s is unreadable and could not be moved aside: %s", what, path.c_str(),
                 std::strerror(errno));
        return std::nullopt;
    }
    logWarning("%s %s is unreadable; kept as %s, %s", what, path.c_str(), target.c_str(),
               consequence);
    return target;
}

std::optional<std::string> FileUtils::readFile(const std::string& path, size_t maxBytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return std::nullopt;
    }
    std::string content;
    char buffer[16384];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Checked before appending, so content never grows past maxBytes; a file of exactly that
        // size is accepted.
        if (content.size() + n > maxBytes) {
            std::fclose(file);
            logWarning("%s is larger than %zu bytes; not read", path.c_str(), maxBytes);
            return std::nullopt;
        }
        content.append(buffer, n);
    }
    // fread returns 0 both at the end and on an error. Asking before fclose tells them apart, so a
    // partly read file is not returned as whole.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        logWarning("%s could not be read", path.c_str());
        return std::nullopt;
    }
    return content;
}

}  // namespace engine
