/*
 * Filters log lines by level and hands the rest to the current runtime's sink, or to stderr when
 * there is none. The printf-style helpers format their text and pass it to logMessage(), which
 * picks the destination. The level is one atomic for the whole process, while the sink belongs to
 * a runtime and is guarded by that runtime's log mutex.
 */
#include "engine/base/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "engine/base/StringFormat.h"
#include "engine/runtime/Runtime.h"

namespace engine {
namespace {

std::atomic<LogLevel> minimumLevel{LogLevel::Debug};

void writeToStderr(LogLevel level, const std::string& text) {
    const char* prefix = level == LogLevel::Error     ? "error: "
                         : level == LogLevel::Warning ? "warning: "
                                                      : "";
    std::fprintf(stderr, "%s%s\n", prefix, text.c_str());
}

}  // namespace

LogSink setLogSink(LogSink sink) {
    LogState& state = Runtime::current().log();
    std::lock_guard lock(state.mutex);
    LogSink previous = std::move(state.sink);
    state.sink = std::move(sink);
    return previous;
}

void setLogLevel(LogLevel level) {
    minimumLevel = level;
}

LogLevel logLevel() {
    return minimumLevel;
}

void logMessage(LogLevel level, const std::string& text) {
    if (level < minimumLevel) {
        return;
    }
    // Lines logged with no runtime alive (before the first, after the last) go to stderr.
    Runtime* runtime = Runtime::currentOrNull();
    if (!runtime) {
        writeToStderr(level, text);
        return;
    }
    LogState& state = runtime->log();
    // The lock is held while the sink runs. That serialises the lines, and a setLogSink() on
    // another thread waits until the running call has returned.
    std::lock_guard lock(state.mutex);
    if (state.sink) {
        state.sink(level, text);
    } else {
        writeToStderr(level, text);
    }
}

// A macro because va_start has to run in the variadic function itself. The level is tested before
// formatting, so a dropped line costs no string; logMessage() tests it again for callers that come
// to it directly.
#define SORVEL_LOG_BODY(level)                \
    if (level < minimumLevel) {               \
        return;                               \
    }                                         \
    va_list args;                             \
    va_start(args, format);                   \
    std::string text = formatV(format, args); \
    va_end(args);                             \
    logMessage(level, text)

void logDebug(const char* format, ...) {
    SORVEL_LOG_BODY(LogLevel::Debug);
}
void logInfo(const char* format, ...) {
    SORVEL_LOG_BODY(LogLevel::Info);
}
void logWarning(const char* format, ...) {
    SORVEL_LOG_BODY(LogLevel::Warning);
}
void logError(const char* format, ...) {
    SORVEL_LOG_BODY(LogLevel::Error);
}

#undef SORVEL_LOG_BODY

}  // namespace engine
