/*
 * Answers whether a package counts as installed by looking first in the set given by the program
 * and then, on a miss, in a text file parsed afresh into a set.
 */
#include "host/services/InstalledApps.h"

#include <string_view>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

namespace {

constexpr size_t kMaxListBytes = 1024 * 1024;

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    // The search from the end succeeds because a non-space character was found above: for "  ab "
    // first is 2, the last is 3 and the length 2.
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

bool InstalledApps::isInstalled(const std::string& packageId) const {
    return extra_.count(packageId) > 0 || readListFile().count(packageId) > 0;
}

std::set<std::string> InstalledApps::readListFile() {
    std::set<std::string> packages;
    const std::string& folder = engine::FileUtils::writablePath();
    if (folder.empty()) {
        return packages;
    }
    std::string path = folder + kFileName;
    if (!engine::FileUtils::isFileExist(path)) {
        return packages;
    }
    auto content = engine::FileUtils::readFile(path, kMaxListBytes);
    if (!content) {
        engine::logWarning("installed-app list %s is unreadable or too large", path.c_str());
        return packages;
    }
    std::string_view rest = *content;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a newline gives npos; emptying rest then ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Trimming after the cut turns "com.a # note" into "com.a" and also drops the carriage
        // return of a CRLF file.
        line = trimmed(line.substr(0, line.find('#')));
        if (!line.empty()) {
            packages.emplace(line);
        }
    }
    return packages;
}
