#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace engine {

// printf-style formatting into a std::string.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatV(const char* format, va_list args);

// Decimal text of an integer.
std::string toString(int64_t value);

}  // namespace engine
