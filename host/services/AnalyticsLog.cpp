/*
 * Turns a view name into one JSON line and adds it to the end of a file in the writable folder.
 * append opens, writes and closes the file on each call, so nothing is kept between calls, and a
 * failure at any step ends in one warning and false.
 */
#include "host/services/AnalyticsLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/base/Clock.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/StringFormat.h"
#include "host/services/JsonText.h"

std::string AnalyticsLog::lineFor(int64_t time, const std::string& view) {
    return "{\"time\": " + engine::toString(time) + ", \"view\": " + jsonQuoted(view) + "}";
}

bool AnalyticsLog::append(const std::string& view) {
    const std::string& folder = engine::FileUtils::writablePath();
    if (folder.empty()) {
        engine::logWarning("analytics view %s not written: no writable folder", view.c_str());
        return false;
    }
    std::string path = folder + kFileName;
    std::string line = lineFor(engine::Clock::now(), view) + "\n";
#ifdef __EMSCRIPTEN__
    std::fputs(line.c_str(), stdout);  // the browser's console, one JSON line a view
#endif
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        engine::logWarning("analytics file %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    // O_APPEND puts each write at the current end, after whatever a second instance wrote.
    size_t written = 0;
    bool ok = true;
    // write may take fewer bytes than it was given, so the loop goes on from where the last one
    // stopped. A call interrupted by a signal is simply tried again.
    while (written < line.size()) {
        ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as a failure too, or the loop could spin without getting further.
        if (n <= 0) {
            ok = false;
            break;
        }
        written += static_cast<size_t>(n);
    }
    // Saved before close, which may set errno itself. An error from close is used only when the
    // writes went well, so the first cause is the one logged.
    int writeError = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        writeError = errno;
    }
    if (!ok) {
        engine::logWarning("analytics file %s: %s", path.c_str(), std::strerror(writeError));
    }
    return ok;
}
