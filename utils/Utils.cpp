#include "utils/Utils.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "engine/base/Clock.h"

namespace {

// Inserts "," between groups of three digits, counting from the right.
std::string groupDigits(const std::string& digits) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    size_t lead = digits.size() % 3;
    if (lead == 0) {
        lead = 3;
    }
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i >= lead && (i - lead) % 3 == 0) {
            out.push_back(',');
        }
        out.push_back(digits[i]);
    }
    return out;
}

std::string formatLocal(int32_t t, const char* pattern) {
    std::tm parts = engine::Clock::localTime(t);
    char buffer[64];
    size_t n = std::strftime(buffer, sizeof buffer, pattern, &parts);
    return std::string(buffer, n);
}

}  // namespace

void Utils::strReplace(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) {
        return;
    }
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

std::string Utils::formatNumber(int32_t n) {
    // Widen first: the magnitude of INT32_MIN does not fit in 32 bits.
    int64_t wide = n;
    if (wide < 0) {
        // Appended rather than `"-" + ...`: GCC 12 at -O2 reports a false -Wrestrict overlap
        // inside the inlined insert of that operator.
        std::string text = "-";
        text += formatNumber(static_cast<uint64_t>(-wide));
        return text;
    }
    return formatNumber(static_cast<uint64_t>(wide));
}

std::string Utils::formatNumber(uint64_t n) {
    return groupDigits(std::to_string(n));
}

std::string Utils::formatNumber(double x) {
    // printf rounds the exact binary value, which is what the player reads on any screen;
    // it also copes with magnitudes no integer type holds.
    int size = std::snprintf(nullptr, 0, "%.1f", x);
    std::string text(static_cast<size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.1f", x);
    if (!std::isfinite(x)) {
        return text;
    }
    size_t sign = text[0] == '-' ? 1 : 0;
    size_t dot = text.find('.');
    return text.substr(0, sign) + groupDigits(text.substr(sign, dot - sign)) + text.substr(dot);
}

std::string Utils::intToTime(int32_t t) {
    return formatLocal(t, "%Y/%m/%d %H:%M:%S");
}

std::string Utils::intToDate(int32_t t) {
    return formatLocal(t, "%Y/%m/%d");
}
