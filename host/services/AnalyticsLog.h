#pragma once

#include <cstdint>
#include <string>

// Analytics views, one JSON object a line in "analytics.jsonl" in the writable folder:
// {"time": <wall-clock seconds>, "view": "<name>"}.
class AnalyticsLog {
  public:
    static constexpr const char* kFileName = "analytics.jsonl";

    // Appends one view; false (and one log line) when it could not be written.
    static bool append(const std::string& view);
    // The line written for a view at a time, without the line break.
    static std::string lineFor(int64_t time, const std::string& view);
};
