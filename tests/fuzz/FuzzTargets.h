#pragma once

// Fuzz targets: functions that take hostile bytes and push them through the game the way a
// damaged save, a broken story script, a hostile promotion server or an asset pack made
// elsewhere (frame lists, particle files) would. A target returns whether the game accepted
// the bytes or rejected them; anything else it finds wrong (a broken promise, an unlogged
// rejection, a file written outside the writable folder) ends the process through
// violation(), so the driver and libFuzzer see it as a crash.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

enum class Verdict { Accepted, Rejected };

// Which structure-aware mutations fit a target's bytes.
enum class Grammar { Xml, JsonWithPicture };

struct Target {
    const char* name;
    Grammar grammar;
    // Bytes of real files to start from.
    std::vector<std::string> (*seeds)();
    Verdict (*run)(std::string_view bytes);
    // Inputs larger than this are cut before the run (keeps one case to milliseconds).
    size_t maxInputBytes;
};

// "save", "story", "promo", "frames" and "particles".
const std::vector<Target>& targets();
const Target* findTarget(std::string_view name);

Target saveFileTarget();
Target storyScriptTarget();
Target promoResponseTarget();
Target frameListTarget();
Target particleFileTarget();

// Builds the world every target runs in, once per process: a fresh folder holding the
// writable folder, a folder outside it that nothing may touch, a fixture folder searched before
// the generated asset pack, and the working directory. Silences the log (lines are only
// counted per case).
void setUpWorld();
// Removes the world's folder (the driver calls it at exit).
void tearDownWorld();

// Reports a fault found in the game and aborts.
[[noreturn]] void violation(const char* target, const std::string& what);

// The current case's input, kept so that a crash can leave it behind for replay.
void noteInput(std::string_view bytes);
// Writes the input of a case that crashes (signal, sanitizer report, violation) to path.
void setCrashArtifact(std::string path);

// --- helpers for the targets --------------------------------------------------------------

// Warning and error lines logged since the last resetCaseLog().
int caseLogLines();
std::string firstCaseLogLine();
void resetCaseLog();

std::string writablePath();  // ends with '/'
std::string fixturePath();   // ends with '/'
// Empties the writable folder and gives the case a fresh host, settings, clock and
// randomness.
void resetCase();
// The next launch on the case's files: a new runtime, the writable folder kept.
void relaunchCase();
// Fails when anything outside the writable folder differs from when the world was built.
void checkNothingWrittenOutside(const char* target);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, std::string_view bytes);

}  // namespace fuzz
