#pragma once

// What every benchmark program prints for the summary table of scripts/bench.sh: one line per
// figure, "summary: figure | goal | measured | met", plus small helpers for sampled figures.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench_support {

enum class Met { Yes, No, NotMeasured };

inline void printSummary(const std::string& figure, const std::string& goal,
                         const std::string& measured, Met met) {
    const char* verdict = met == Met::Yes ? "yes" : met == Met::No ? "no" : "n/a";
    std::printf("summary: %s | %s | %s | %s\n", figure.c_str(), goal.c_str(), measured.c_str(),
                verdict);
    std::fflush(stdout);
}

inline Met metIf(bool condition) {
    return condition ? Met::Yes : Met::No;
}

// The q-th quantile (0 to 1) of the samples, nearest rank; 0 when there are none.
inline double quantile(std::vector<double> samples, double q) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    const auto last = static_cast<double>(samples.size() - 1);
    const auto rank = static_cast<size_t>(std::clamp(q, 0.0, 1.0) * last + 0.5);
    return samples[rank];
}

inline std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace bench_support
