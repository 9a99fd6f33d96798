#include "engine/base/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "engine/base/StringFormat.h"

namespace engine {
namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

std::atomic<LogLevel> minimumLevel{LogLevel::Debug};

void writeToStderr(LogLevel level, const std::string& text) {
    const char* prefix = level == LogLevel::Error     ? "error: "
                         : level == LogLevel::Warning ? "warning: "
                                                      : "";
    std::fprintf(stderr, "%s%s\n", prefix, text.c_str());
}

}  // namespace

LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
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
    std::lock_guard lock(sinkMutex());
    if (currentSink()) {
        currentSink()(level, text);
    } else {
        writeToStderr(level, text);
    }
}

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
