// The save loop that the kill test starts and kills: it loads the saved game from a folder,
// checks that the load gave exactly the state of the step the file holds, then plays the
// deterministic sequence on from there, saving the game and the settings after every step.
//
// Usage: robust_save_loop <writable folder> <catalog folder> <report fd> <pace fd>
// Before each step it reads one byte from the pace descriptor (so that the test can hold it
// between two saves) and ends when that descriptor is closed. Reports, one line each, on the
// report descriptor:
//   "L <k>"  loaded: the file held step k (0: no file) and memory matches it
//   "s <i>"  step i is in memory; its writes are being queued now
//   "d <i>"  both files of step i are on disk
// Exits with 2 when the load did not give the expected state, 3 on a failed save.

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/base/AsyncFileWriter.h"
#include "engine/base/Clock.h"
#include "engine/base/FileUtils.h"
#include "engine/base/KeyValueStore.h"
#include "engine/base/Log.h"
#include "engine/base/StringFormat.h"
#include "engine/runtime/Runtime.h"
#include "state/DataManager.h"
#include "tests/robust/SaveSequence.h"

namespace {

int reportFd = -1;

void report(char what, int step) {
    std::string line = engine::format("%c %d\n", what, step);
    // Short lines on a pipe are written whole.
    if (::write(reportFd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        std::_Exit(4);
    }
}

[[noreturn]] void fail(int code, const std::string& why) {
    std::fprintf(stderr, "robust_save_loop[%d]: %s\n", static_cast<int>(::getpid()), why.c_str());
    std::_Exit(code);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <writable folder> <catalog folder> <report fd> <pace fd>\n",
                     argv[0]);
        return 1;
    }
    // Dies with the test, so that an aborted test leaves no loop writing behind it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    reportFd = std::atoi(argv[3]);
    const int paceFd = std::atoi(argv[4]);
    engine::Runtime runtime;
    engine::setLogSink([](engine::LogLevel level, const std::string& text) {
        if (level != engine::LogLevel::Debug) {
            std::fprintf(stderr, "robust_save_loop[%d]: %s\n", static_cast<int>(::getpid()),
                         text.c_str());
        }
    });
    if (!engine::FileUtils::setWritablePath(argv[1])) {
        fail(1, "cannot use the writable folder");
    }
    engine::FileUtils::setSearchPaths({argv[2]});
    auto clock = std::make_shared<engine::VirtualWallClock>(save_sequence::kClockStart);
    engine::Clock::install(clock);

    DataManager& dm = DataManager::getInstance();
    if (dm.getMaxAreaNum() != save_sequence::kAreas) {
        fail(1, "catalog not found");
    }
    dm.load();
    const int loaded = dm.getStartNum();
    if (loaded > 0) {
        engine::ValueMap got = save_sequence::stateOf(dm);
        engine::ValueMap want = save_sequence::expectedSave(loaded);
        if (!(got == want)) {
            fail(2, engine::format("load of step %d differs in%s", loaded,
                                   save_sequence::differences(got, want).c_str()));
        }
    }
    engine::KeyValueStore& settings = engine::KeyValueStore::shared();
    const int settingsStep = settings.getInteger("key_step", 0);
    for (const auto& [key, value] : save_sequence::expectedSettings(settingsStep)) {
        if (settingsStep > 0 && settings.getInteger(key, -1) != value.asInt()) {
            fail(2, engine::format("settings of step %d differ in %s", settingsStep, key.c_str()));
        }
    }
    report('L', loaded);

    while (!dm.getTutorialEndFlg()) {
        dm.incTutorialState();
    }
    for (int step = loaded + 1;; ++step) {
        char go = 0;
        if (::read(paceFd, &go, 1) != 1) {
            return 0;
        }
        clock->set(save_sequence::clockAt(step));
        save_sequence::applyStep(dm, settings, step);
        report('s', step);
        dm.save();
        settings.flush();
        if (!dm.waitForSaves()) {
            fail(3, engine::format("step %d could not be saved", step));
        }
        report('d', step);
    }
}
