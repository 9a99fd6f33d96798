#pragma once

#include <functional>
#include <string>

namespace engine {

// In rising order: Debug is the developer's trace, Info what a person running the program may
// want to see, Warning and Error something that went wrong.
enum class LogLevel { Debug, Info, Warning, Error };

// Receives every log line at or above the level; may be called from any thread (calls are
// serialised).
using LogSink = std::function<void(LogLevel, const std::string&)>;

// Replaces the current runtime's sink and returns the previous one; an empty sink restores
// stderr. With no runtime alive lines go to stderr.
LogSink setLogSink(LogSink sink);

// Lines below this level are dropped before they reach the sink. Debug (every line) until a
// program sets another.
void setLogLevel(LogLevel level);
LogLevel logLevel();

void logMessage(LogLevel level, const std::string& text);

// printf-style helpers; one call is one line.
void logDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace engine
