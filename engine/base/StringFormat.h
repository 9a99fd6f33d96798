#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// printf-style formatting into a std::string.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatV(const char* format, va_list args);

// Decimal text of an integer.
std::string toString(int64_t value);

// Most bytes of an outside value (an address, a text from a file) a log line shows.
inline constexpr size_t kLogValueBytes = 300;
// A value as it goes into a log line: control characters become spaces (they would split or
// forge lines) and a longer value is cut at a character boundary within maxBytes, followed
// by "… (N bytes)".
std::string forLog(std::string_view text, size_t maxBytes = kLogValueBytes);

}  // namespace engine
