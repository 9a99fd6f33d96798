// Start-up: from the moment the game program is spawned to its first frame on screen, headless.
// The program prints the CLOCK_MONOTONIC time at which its first frame was swapped; the clock
// is read here just before spawning. Each launch gets a fresh data folder (a first launch,
// with nothing saved) and a script that waits one frame and quits.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/ChildProcess.h"
#include "bench/support/Summary.h"

namespace {

using bench_support::fixed;
using bench_support::quantile;

constexpr int kLaunches = 20;
const char* const kMarker = "first-frame monotonic-ns ";

std::vector<double> gStartMs;

// Milliseconds from spawn to first frame, or a negative number when the launch failed.
double launchOnce() {
    bench_support::ScratchFolder folder;
    const std::string script = folder.path() + "/one-frame.script";
    std::ofstream(script) << "frames 1\nquit\n";
    const std::string data = folder.path() + "/data";
    const std::string log = folder.path() + "/stderr.txt";
    const bench_support::ChildResult run = bench_support::runChild(
        SORVEL_PROGRAM,
        {"--headless", "--report-first-frame", "--data-dir", data, "--script", script}, log);
    const auto at = run.output.find(kMarker);
    if (!run.started || run.exitStatus != 0 || at == std::string::npos) {
        std::fprintf(stderr, "bench_startup: %s %s (exit status %d) without a first-frame line\n",
                     run.started ? "the program ran" : "could not start", SORVEL_PROGRAM,
                     run.exitStatus);
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            std::fprintf(stderr, "  %s\n", line.c_str());
        }
        return -1;
    }
    const long long firstFrameNs = std::stoll(run.output.substr(at + std::strlen(kMarker)));
    return static_cast<double>(firstFrameNs - run.spawnedAtNs) / 1e6;
}

void BM_StartToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        const double ms = launchOnce();
        if (ms < 0) {
            state.SkipWithError("the program did not report its first frame");
            return;
        }
        gStartMs.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["median_ms"] = quantile(gStartMs, 0.5);
    state.counters["p90_ms"] = quantile(gStartMs, 0.9);
}
BENCHMARK(BM_StartToFirstFrame)
    ->UseManualTime()
    ->Iterations(kLaunches)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gStartMs.empty()) {
        bench_support::printSummary("start-up to first frame, headless", "< 300 ms", "failed",
                                    bench_support::Met::No);
        return 1;
    }
    const double median = quantile(gStartMs, 0.5);
    bench_support::printSummary(
        "start-up to first frame, headless (median of " + std::to_string(gStartMs.size()) +
            " launches; p90 " + fixed(quantile(gStartMs, 0.9), 1) + " ms)",
        "< 300 ms", fixed(median, 1) + " ms", bench_support::metIf(median < 300));
    return 0;
}
