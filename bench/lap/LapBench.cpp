// One lap of the game played by the program's own bot, headless from a fresh data folder:
// the wall time from spawn to exit and the child's peak memory (ru_maxrss). The same lap is
// then played drawing only its first frame, to show how much of both the drawing costs. A
// third lap, drawn, runs with the heap counter preloaded (HeapCounter.cpp) for the game's heap
// peak apart from the GL driver's; its time and memory are not the lap's figures.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/ChildProcess.h"
#include "bench/support/Summary.h"

namespace {

using bench_support::fixed;

// Four times the 60 s target, so a lap that misses it, say at 100 s, still finishes and is
// reported with its time instead of being killed.
constexpr double kTimeoutSeconds = 240;
// The counted lap runs every allocation through the counter; its time is no figure.
constexpr double kCountedTimeoutSeconds = 600;

// Whether the program's help names the bot option at all.
bool programHasBotMode() {
    // The help run's stderr goes to a scratch folder. Only a zero exit status together with
    // "--bot" in the output counts as having the option.
    bench_support::ScratchFolder folder;
    const auto help = bench_support::runChild(SORVEL_PROGRAM, {"--help"}, folder.path() + "/err");
    return help.exitStatus == 0 && help.output.find("--bot") != std::string::npos;
}

// What one benchmark learned about its lap, filled by playLap and read by main after all
// benchmarks have run. The figures mean something only when their flag (ran, drawingReported,
// heapReported) is true.
struct Lap {
    bool ran = false;
    double seconds = 0;
    double peakMegabytes = 0;
    // Stays empty when the lap succeeded and also when it was never played; main tells the two
    // apart by ran.
    std::string failure;
    // From the bot's "drawing" line: pixels written per drawn frame in screens, uploads.
    bool drawingReported = false;
    double screensPerFrame = 0;
    long long uploads = 0;
    double uploadMegabytes = 0;
    int maxDrawCalls = 0;
    // From the heap counter's report, in bytes.
    bool heapReported = false;
    long long gameHeapPeak = 0;
    long long driverHeapPeak = 0;
    long long processHeapPeak = 0;
    long long gameCalls = -1;  // allocation calls; -1 when not reported
    long long driverCalls = -1;
};

// The floor frame (a clear and one full-screen quad) writes two screens of pixels.
constexpr double kFloorScreensPerFrame = 2;

// Copies the figures of the bot's drawing line into the lap. The wording must match what the bot
// prints: sscanf stops at the first difference, fewer than six values come back and
// drawingReported stays false, though the fields read up to there are already overwritten.
void readDrawingLine(const std::string& output, Lap& lap) {
    const auto at = output.find(" drawing: ");
    if (at == std::string::npos) {
        return;
    }
    unsigned long long frames = 0;
    long long pixels = 0;
    lap.drawingReported =
        std::sscanf(output.c_str() + at,
                    " drawing: %llu frames drawn, %lld pixels written (%lf screens a frame), %lld "
                    "uploads of %lf MB, at most %d draw calls a frame",
                    &frames, &pixels, &lap.screensPerFrame, &lap.uploads, &lap.uploadMegabytes,
                    &lap.maxDrawCalls) == 6;
}
// Reads the one line HeapCounter.cpp writes at exit. A missing or empty file makes getline fail,
// which leaves heapReported false.
void readHeapReport(const std::string& path, Lap& lap) {
    std::ifstream in(path);
    std::string line;
    lap.heapReported =
        std::getline(in, line) &&
        std::sscanf(line.c_str(), "heap: game peak %lld, driver peak %lld, process peak %lld",
                    &lap.gameHeapPeak, &lap.driverHeapPeak, &lap.processHeapPeak) == 3;
    // The call counts are searched for separately because "game at exit" stands between them and
    // the peaks, so a line holding just the peaks is still accepted.
    const auto calls = line.find(", game calls ");
    if (lap.heapReported && calls != std::string::npos &&
        std::sscanf(line.c_str() + calls, ", game calls %lld, driver calls %lld", &lap.gameCalls,
                    &lap.driverCalls) != 2) {
        // Both or neither: if only the game's count could be read, it goes back to -1 too, and
        // main then leaves the calls out.
        lap.gameCalls = lap.driverCalls = -1;
    }
}

// Benchmark functions return nothing, so each one leaves its result in a global of its own for the
// summary.
Lap gLap;
Lap gUndrawnLap;
Lap gCountedLap;

// `heapCounter`: the library to preload, or empty.
void playLap(benchmark::State& state, Lap& lap, std::vector<std::string> extraArgs,
             const std::string& heapCounter = "") {
    for (auto _ : state) {
        bench_support::ScratchFolder folder;
        const std::string log = folder.path() + "/stderr.txt";
        const std::string heapReport = folder.path() + "/heap.txt";
        std::vector<std::string> args = {"--headless", "--data-dir", folder.path() + "/data",
                                         "--bot", "1"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        if (!heapCounter.empty()) {
            // Set in this process's environment for the child to inherit. The benchmark itself is
            // not affected, since the loader reads LD_PRELOAD only when a program starts.
            setenv("LD_PRELOAD", heapCounter.c_str(), 1);
            setenv("SORVEL_HEAP_REPORT", heapReport.c_str(), 1);
        }
        const double timeout = heapCounter.empty() ? kTimeoutSeconds : kCountedTimeoutSeconds;
        const auto run = bench_support::runChild(SORVEL_PROGRAM, args, log, timeout);
        // Cleared as soon as the child is done, or a lap played later would be counted as well and
        // its time and memory distorted.
        unsetenv("LD_PRELOAD");
        unsetenv("SORVEL_HEAP_REPORT");
        if (!heapCounter.empty()) {
            readHeapReport(heapReport, lap);
        }
        if (!run.started || run.exitStatus != 0) {
            lap.failure = run.timedOut ? "killed after " + fixed(timeout, 0) + " s"
                                       : "exit status " + std::to_string(run.exitStatus);
            std::fprintf(stderr, "bench_lap: the bot lap failed (%s); its last words:\n",
                         lap.failure.c_str());
            std::ifstream in(log);
            std::string line, last[20];
            int n = 0;
            while (std::getline(in, line)) {
                // A ring of the last 20 lines. After 25 lines n is 25 and the loop below prints
                // indexes 5 to 24, starting at last[5]; after 7 lines it prints 0 to 6.
                last[n++ % 20] = line;
            }
            for (int i = std::max(0, n - 20); i < n; ++i) {
                std::fprintf(stderr, "  %s\n", last[i % 20].c_str());
            }
            // Returning here leaves ran false, which is how main knows that the lap has no
            // figures.
            state.SkipWithError("the bot lap failed");
            return;
        }
        std::fputs(run.output.c_str(), stdout);  // the bot's own report of the lap
        lap.ran = true;
        lap.seconds = static_cast<double>(run.endedAtNs - run.spawnedAtNs) / 1e9;
        lap.peakMegabytes = static_cast<double>(run.peakKilobytes) / 1024.0;
        readDrawingLine(run.output, lap);
        // The benchmarks are registered with UseManualTime, so the library reports this value, the
        // child's spawn-to-exit time, rather than its own clock around the loop body.
        state.SetIterationTime(lap.seconds);
    }
    state.counters["lap_s"] = lap.seconds;
    state.counters["peak_MB"] = lap.peakMegabytes;
}

void BM_BotLap(benchmark::State& state) {
    playLap(state, gLap, {});
}
// One iteration is one whole lap. With more, each would overwrite gLap and the summary would show
// only the last.
BENCHMARK(BM_BotLap)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_BotLapDrawingFirstFrameOnly(benchmark::State& state) {
    playLap(state, gUndrawnLap, {"--draw-every", "1000000"});
}
BENCHMARK(BM_BotLapDrawingFirstFrameOnly)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

#ifdef SORVEL_HEAP_COUNTER
// Built only when SORVEL_HEAP_COUNTER is defined, as the path of the library to preload. Otherwise
// gCountedLap keeps its defaults and the summary says there was no counted lap.
void BM_BotLapHeapCounted(benchmark::State& state) {
    playLap(state, gCountedLap, {}, SORVEL_HEAP_COUNTER);
}
BENCHMARK(BM_BotLapHeapCounted)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
#endif

// Binary megabytes: 67108864 bytes give "64.0 MB".
std::string megabytes(long long bytes) {
    return fixed(static_cast<double>(bytes) / (1024.0 * 1024.0), 1) + " MB";
}

}  // namespace

int main(int argc, char** argv) {
    // Initialize takes the library's own flags out of argv; whatever is left over is an error.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (!programHasBotMode()) {
        std::printf(
            "bench_lap: %s has no bot mode (its --help names no --bot option), so there "
            "is no lap to measure\n",
            SORVEL_PROGRAM);
        bench_support::printSummary("bot lap, wall time", "< 60 s", "not measured: no bot mode",
                                    bench_support::Met::NotMeasured);
        bench_support::printSummary("bot lap, peak memory", "< 200 MB", "not measured: no bot mode",
                                    bench_support::Met::NotMeasured);
        // A program without the bot option is not a failure, so the exit status is 0 and both
        // targets are shown as not measured.
        return 0;
    }
    // Fills the three lap globals, so everything printed from them has to come after this call.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Also reached when a benchmark filter leaves BM_BotLap out, with "not run" as the reason.
    // This is the only lap whose absence makes the exit status 1; a missed target or a failure of
    // the other two laps does not.
    if (!gLap.ran) {
        const std::string why = "failed: " + (gLap.failure.empty() ? "not run" : gLap.failure);
        bench_support::printSummary("bot lap, wall time", "< 60 s", why, bench_support::Met::No);
        bench_support::printSummary("bot lap, peak memory", "< 200 MB", why,
                                    bench_support::Met::No);
        return 1;
    }
    bench_support::printSummary("bot lap, wall time (one run)", "< 60 s",
                                fixed(gLap.seconds, 1) + " s",
                                bench_support::metIf(gLap.seconds < 60));
    bench_support::printSummary("bot lap, peak memory (ru_maxrss)", "< 200 MB",
                                fixed(gLap.peakMegabytes, 1) + " MB",
                                bench_support::metIf(gLap.peakMegabytes < 200));
    if (gLap.drawingReported) {
        // For example, 2.6 screens a frame over the floor's 2 gives 1.3, within the limit; 1.4 is
        // reached at 2.8 screens.
        const double ratio = gLap.screensPerFrame / kFloorScreensPerFrame;
        bench_support::printSummary("bot lap, pixel writes per drawn frame / the floor frame's (" +
                                        fixed(gLap.screensPerFrame, 2) + " / " +
                                        fixed(kFloorScreensPerFrame, 0) + " screens)",
                                    "<= 1.4", fixed(ratio, 2), bench_support::metIf(ratio <= 1.4));
        bench_support::printSummary(
            "bot lap, texture uploads (" + std::to_string(gLap.uploads) + " pictures)", "<= 150 MB",
            fixed(gLap.uploadMegabytes, 1) + " MB",
            bench_support::metIf(gLap.uploadMegabytes <= 150));
        bench_support::printSummary("bot lap, most draw calls in a frame", "<= 16",
                                    std::to_string(gLap.maxDrawCalls),
                                    bench_support::metIf(gLap.maxDrawCalls <= 16));
    }
    if (gCountedLap.heapReported) {
        // The verdict compares exact bytes, not the rounded text: one byte over 64 MB still prints
        // as "64.0 MB" but misses the target.
        bench_support::printSummary(
            "bot lap, the game's heap peak: every allocation of the process but the GL driver's "
            "(driver " +
                megabytes(gCountedLap.driverHeapPeak) + ", whole process " +
                megabytes(gCountedLap.processHeapPeak) + ")",
            "<= 64 MB", megabytes(gCountedLap.gameHeapPeak),
            bench_support::metIf(gCountedLap.gameHeapPeak <= 64ll * 1024 * 1024));
        if (gCountedLap.gameCalls >= 0) {
            bench_support::printSummary("bot lap, allocation calls of the game (the GL driver's: " +
                                            std::to_string(gCountedLap.driverCalls) + ")",
                                        "reported", std::to_string(gCountedLap.gameCalls),
                                        bench_support::Met::NotMeasured);
        }
    } else {
        bench_support::printSummary(
            "bot lap, the game's heap peak", "<= 64 MB",
            gCountedLap.ran ? "not measured: no heap report" : "not measured: no counted lap",
            bench_support::Met::NotMeasured);
    }
    // Shown for comparison with the drawn lap; it has no target, hence NotMeasured.
    if (gUndrawnLap.ran) {
        bench_support::printSummary(
            "bot lap drawing only its first frame: wall time, peak memory", "reported",
            fixed(gUndrawnLap.seconds, 1) + " s, " + fixed(gUndrawnLap.peakMegabytes, 1) + " MB",
            bench_support::Met::NotMeasured);
    }
    return 0;
}
