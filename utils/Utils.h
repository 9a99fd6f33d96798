#pragma once

#include <cstdint>
#include <string>

// Text helpers shared by the screens and the game state.
class Utils {
  public:
    Utils() = delete;

    // Replaces every occurrence of `from` in `text`, left to right; the search resumes after
    // each inserted `to`, so inserted text is never searched again. An empty `from` changes
    // nothing.
    static void strReplace(std::string& text, const std::string& from, const std::string& to);

    // Decimal digits grouped in threes with ",": 1234567 gives "1,234,567", -1000 "-1,000".
    static std::string formatNumber(int32_t n);
    static std::string formatNumber(uint64_t n);
    // Rounded to one decimal place, integer part grouped, the decimal always present:
    // 2.96 gives "3.0", 1234.5 "1,234.5".
    static std::string formatNumber(double x);

    // Seconds since the epoch as local "%Y/%m/%d %H:%M:%S".
    static std::string intToTime(int32_t t);
    // Seconds since the epoch as local "%Y/%m/%d".
    static std::string intToDate(int32_t t);
};
