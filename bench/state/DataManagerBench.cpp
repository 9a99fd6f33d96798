// Cost of the game state on the drawing thread: loading the saved game, saving it (every tap
// saves), and the questions the main scene asks every frame.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/Summary.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Plist.h"
#include "engine/runtime/Runtime.h"
#include "state/DataManager.h"

namespace {

using engine::Value;
using engine::ValueArray;
using engine::ValueMap;

// A writable folder and ten catalog areas of realistic size, made once for the whole run.
class BenchFolder {
  public:
    BenchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sorvel-bench-XXXXXX").string();
        path_ = std::string(::mkdtemp(pattern.data())) + "/";
        ValueArray areas;
        for (int i = 0; i < 10; ++i) {
            ValueMap record;
            record["name"] = Value("地区 " + std::to_string(i));
            record["detail"] = Value(std::string(300, 'x') + "\\n" + std::string(300, 'y'));
            areas.emplace_back(std::move(record));
        }
        std::ofstream(path_ + "area.plist") << engine::Plist::toXml(Value(areas));
        std::ofstream(path_ + "collection.plist") << engine::Plist::toXml(Value(areas));
        relaunch();
    }
    ~BenchFolder() {
        runtime_.reset();  // queued saves land first
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }

    // A new runtime on this folder (the last one ends first).
    void relaunch() {
        runtime_.reset();
        runtime_ = std::make_unique<engine::Runtime>();
        engine::FileUtils::setWritablePath(path_);
        engine::FileUtils::setSearchPaths({path_});
        engine::setLogSink([](engine::LogLevel, const std::string&) {});
    }

  private:
    std::string path_;
    std::unique_ptr<engine::Runtime> runtime_;
};

// Made by main() before the benchmarks run and removed after them, while the file writer
// still exists.
std::optional<BenchFolder> folder;

// A game in the middle of a lap with a full screen of temptations.
DataManager& playingState() {
    folder->relaunch();
    std::filesystem::remove(DataManager::savePath());  // what earlier benchmarks saved
    DataManager& state = DataManager::getInstance();
    state.load();
    while (!state.getTutorialEndFlg()) {
        state.incTutorialState();
    }
    for (int i = 0; i < 10; ++i) {
        state.setMobNum(i % 3);
    }
    for (int area = 0; area < 5; ++area) {
        state.setAreaOpenState(area, 4);
    }
    state.setSelectOpenArea(5);
    state.addCouponNum(3);
    return state;
}

void BM_Load(benchmark::State& bench) {
    DataManager& state = playingState();
    state.save();
    state.waitForSaves();
    for (auto _ : bench) {
        state.load();
        benchmark::DoNotOptimize(state.getCurrentMobNum());
    }
}
BENCHMARK(BM_Load);

// What a tap costs the drawing thread: serialising; the disk work is on the writer thread.
void BM_Save(benchmark::State& bench) {
    DataManager& state = playingState();
    for (auto _ : bench) {
        state.incExp();
        state.save();
    }
    state.waitForSaves();  // after the timed loop: not counted
}
BENCHMARK(BM_Save);

// The same, save by save: the tail matters, since a slow save is a dropped frame. Samples
// every save's time on the drawing thread for the p50 and p99 of the summary.
std::vector<double> saveMs;

void BM_SaveLatency(benchmark::State& bench) {
    DataManager& state = playingState();
    saveMs.reserve(saveMs.size() + static_cast<size_t>(bench.max_iterations));
    for (auto _ : bench) {
        state.incExp();
        const auto t0 = std::chrono::steady_clock::now();
        state.save();
        const auto t1 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        bench.SetIterationTime(seconds);
        saveMs.push_back(seconds * 1e3);
    }
    state.waitForSaves();
    bench.counters["p50_us"] = bench_support::quantile(saveMs, 0.5) * 1e3;
    bench.counters["p99_us"] = bench_support::quantile(saveMs, 0.99) * 1e3;
}
BENCHMARK(BM_SaveLatency)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);

// For reference: a save until it is on disk (fsync of the file and of its folder), as the
// background hook waits for it.
void BM_SaveAndWaitForDisk(benchmark::State& bench) {
    DataManager& state = playingState();
    for (auto _ : bench) {
        state.incExp();
        state.save();
        benchmark::DoNotOptimize(state.waitForSaves());
    }
}
BENCHMARK(BM_SaveAndWaitForDisk)->UseRealTime();

void BM_GetSpawnFlg(benchmark::State& bench) {
    DataManager& state = playingState();
    state.subMobNum(0);  // room for one more, so the clock is read every time
    for (auto _ : bench) {
        benchmark::DoNotOptimize(state.getSpawnFlg());
    }
}
BENCHMARK(BM_GetSpawnFlg);

void BM_GetRemoveType(benchmark::State& bench) {
    DataManager& state = playingState();
    for (auto _ : bench) {
        benchmark::DoNotOptimize(state.getRemoveType());
    }
}
BENCHMARK(BM_GetRemoveType);

void BM_GetRareSpawnFlg(benchmark::State& bench) {
    DataManager& state = playingState();
    for (auto _ : bench) {
        benchmark::DoNotOptimize(state.getRareSpawnFlg());
    }
}
BENCHMARK(BM_GetRareSpawnFlg);

void BM_GetFeverFlg(benchmark::State& bench) {
    DataManager& state = playingState();
    for (auto _ : bench) {
        benchmark::DoNotOptimize(state.getFeverFlg());
    }
}
BENCHMARK(BM_GetFeverFlg);

void BM_GetExpPer(benchmark::State& bench) {
    DataManager& state = playingState();
    for (auto _ : bench) {
        benchmark::DoNotOptimize(state.getExpPer());
    }
}
BENCHMARK(BM_GetExpPer);

// The main scene's whole per-frame round of questions.
void BM_FrameQueries(benchmark::State& bench) {
    DataManager& state = playingState();
    for (auto _ : bench) {
        benchmark::DoNotOptimize(state.getRemoveType());
        benchmark::DoNotOptimize(state.getSpawnFlg());
        benchmark::DoNotOptimize(state.getRareSpawnFlg());
        benchmark::DoNotOptimize(state.getFeverFlg());
        benchmark::DoNotOptimize(state.getExpPer());
    }
}
BENCHMARK(BM_FrameQueries);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    folder.emplace();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    folder.reset();
    if (!saveMs.empty()) {
        const double p99 = bench_support::quantile(saveMs, 0.99);
        bench_support::printSummary(
            "DataManager::save() on the drawing thread, p99 of " + std::to_string(saveMs.size()) +
                " saves (p50 " + bench_support::fixed(bench_support::quantile(saveMs, 0.5), 3) +
                " ms)",
            "p99 < 1 ms", bench_support::fixed(p99, 3) + " ms", bench_support::metIf(p99 < 1.0));
    }
    return 0;
}
