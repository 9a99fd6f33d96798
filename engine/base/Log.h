#pragma once

#include <functional>
#include <string>

namespace engine {

enum class LogLevel { Debug, Warning, Error };

// Receives every log line; may be called from any thread (calls are serialised).
using LogSink = std::function<void(LogLevel, const std::string&)>;

// Replaces the sink and returns the previous one; an empty sink restores stderr.
LogSink setLogSink(LogSink sink);

void logMessage(LogLevel level, const std::string& text);

// printf-style helpers; one call is one line.
void logDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace engine
