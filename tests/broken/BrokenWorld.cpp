/*
 * Copies the asset pack, takes a case's files out of the copy, then plays one screen after another
 * on what remains and checks both where each leads and what it logs. The constructor prepares the
 * pack once. Each call of check() then starts a fresh runtime through enter(), lets the visit
 * drive the screen through the public helpers, idles, and compares the captured log with the names
 * that may be missing. The clock, random source, search paths and log sink are process-wide, so
 * one visit runs at a time and enter() sets its world up again before any scene is built.
 */
#include "tests/broken/BrokenWorld.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "app/audio/AudioManager.h"
#include "app/nav/SceneDirectory.h"
#include "bridge/BuildSettings.h"
#include "bridge/NativeCodeLauncher.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/Clock.h"
#include "engine/base/FileUtils.h"
#include "engine/base/KeyValueStore.h"
#include "engine/base/Log.h"
#include "engine/base/Plist.h"
#include "engine/base/Random.h"
#include "engine/image/SpriteFrameCache.h"
#include "engine/image/TextureCache.h"
#include "engine/scene/Label.h"
#include "engine/scene/SceneRunner.h"
#include "engine/scene/Sprite.h"
#include "engine/text/FontCache.h"
#include "engine/ui/MenuItem.h"
#include "play/Game.h"
#include "play/Mob.h"
#include "play/RareMob.h"
#include "state/DataManager.h"
#include "tests/support/SceneProbe.h"

namespace broken_test {

namespace {

// A missing file is reported by one line. Without the atlas, each element that wanted one of
// its frames says which (a button asks for its frame twice: drawn and pressed), but never
// once a frame.
constexpr int kMaxFileLines = 1;
constexpr int kMaxFrameLines = 3;
constexpr int kDrawEvery = 150;  // frames
// Two seconds at 1/60 s a frame. Being fewer than kDrawEvery, they may pass without a draw, so
// check() draws once more itself after them.
constexpr int kIdleFrames = 120;

engine::SceneRunner& runner() {
    return engine::SceneRunner::shared();
}

// Every log line with its level: the debug lines that name the sound being played are not
// failures, the warnings and errors that name a missing file are.
class LevelLog {
  public:
    LevelLog() {
        // The sink holds a pointer to this object, which is why the class can't be copied and why
        // the destructor must put the previous sink back before the members go.
        previous_ = engine::setLogSink([this](engine::LogLevel level, const std::string& text) {
            std::lock_guard lock(mutex_);
            lines_.push_back({level, text});
        });
    }
    ~LevelLog() { engine::setLogSink(std::move(previous_)); }
    LevelLog(const LevelLog&) = delete;
    LevelLog& operator=(const LevelLog&) = delete;

    // Warning and error lines that contain the text.
    int failures(const std::string& text) const { return count(text, false); }
    // Lines of any level that contain the text.
    int all(const std::string& text) const { return count(text, true); }
    // Serves as a bookmark: the value taken now is the index of the next line to arrive, ready to
    // pass to since().
    size_t size() const {
        std::lock_guard lock(mutex_);
        return lines_.size();
    }
    // Lines from the index on that contain the text, one per line of the result; the trace of a
    // button's stand-in (named after its frame) does not count.
    std::string since(size_t first, const std::string& text) const {
        std::lock_guard lock(mutex_);
        std::string out;
        for (size_t i = first; i < lines_.size(); ++i) {
            const std::string& line = lines_[i].second;
            if (line.find(text) != std::string::npos &&
                line.find(engine::kStandInPrefix + text) == std::string::npos) {
                out += "\n  " + lines_[i].second;
            }
        }
        return out;
    }
    std::vector<std::string> failureLines() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& [level, text] : lines_) {
            if (level != engine::LogLevel::Debug) {
                out.push_back(text);
            }
        }
        return out;
    }

  private:
    // Counts lines, not occurrences: a line that names the text twice adds one. The match is a
    // plain substring, so a name that is part of a longer one is counted with it.
    int count(const std::string& text, bool anyLevel) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& [level, line] : lines_) {
            if ((anyLevel || level != engine::LogLevel::Debug) &&
                line.find(text) != std::string::npos) {
                ++n;
            }
        }
        return n;
    }

    // Not recursive: a method that holds it must not call another that locks. Mutable so that the
    // const queries can lock it.
    mutable std::mutex mutex_;
    std::vector<std::pair<engine::LogLevel, std::string>> lines_;
    engine::LogSink previous_;
};

// Joins the names in the order of the requests, repeats included: two requests for the ending give
// "Ending,Ending", none gives an empty string.
std::string requestedScenes() {
    std::string out;
    for (const auto& r : SceneDirectory::requests()) {
        if (!out.empty()) {
            out += ',';
        }
        out += sceneName(r.id);
    }
    return out;
}

void walk(const engine::Node& node, const std::function<void(const engine::Node&)>& visit) {
    visit(node);
    for (const auto& child : node.children()) {
        walk(*child, visit);
    }
}

}  // namespace

// Read once, on the first call, and kept for the whole run, so the reference stays valid. Lines
// that are empty or start with '#' are skipped.
const std::vector<PackEntry>& packManifest() {
    static const std::vector<PackEntry> entries = [] {
        std::vector<PackEntry> out;
        std::istringstream in(testing_support::readWholeFile(SORVEL_ASSET_MANIFEST));
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') {
                continue;
            }
            std::vector<std::string> fields;
            std::istringstream columns(line);
            std::string field;
            while (std::getline(columns, field, '\t')) {
                // Empty columns are dropped, so several tabs in a row separate like one: "a.png",
                // two tabs and "picture" give the path a.png and the kind picture. Columns after
                // the second are ignored, and a line with fewer than two adds no entry.
                if (!field.empty()) {
                    fields.push_back(field);
                }
            }
            if (fields.size() >= 2) {
                out.push_back({fields[0], fields[1]});
            }
        }
        return out;
    }();
    return entries;
}

BrokenRun::BrokenRun(const BrokenCase& c, engine::Window& window, engine::Renderer& renderer)
    : loggedPerAction_(c.loggedPerAction),
      window_(window),
      renderer_(renderer),
      drawer_(std::make_unique<engine::SceneDrawer>()) {
    namespace fs = std::filesystem;
    fs::copy(SORVEL_ASSET_DIR, pack_.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const PackEntry& entry : packManifest()) {
        // A frame is a picture inside the atlas, not a file of its own, so there is nothing to
        // delete for it whatever the case says.
        if (entry.kind == "frame" || !c.removes(entry)) {
            continue;
        }
        // remove() returns false when there was no such file, which shows that the manifest and
        // the pack have drifted apart.
        EXPECT_TRUE(fs::remove(pack_.file(entry.path))) << entry.path << " is not in the pack";
        removed_.insert(entry.path);
        atlasRemoved_ = atlasRemoved_ || entry.kind == "atlas";
        fontRemoved_ = fontRemoved_ || entry.kind == "font";
        musicRemoved_ = musicRemoved_ || entry.kind == "music";
    }
    // A removed file may be named in the log. With the atlas gone each frame name may be as well,
    // since the elements that wanted a frame report it by that name.
    mentionable_ = removed_;
    if (atlasRemoved_) {
        for (const PackEntry& entry : packManifest()) {
            if (entry.kind == "frame") {
                mentionable_.insert(entry.path);
            }
        }
    }
    clock_ = std::make_shared<engine::VirtualWallClock>(kStart);
    engine::Clock::install(clock_);
}

BrokenRun::~BrokenRun() {
    // Takes back the seeded source that enter() installed, so tests that run later don't draw from
    // it.
    engine::Random::install(nullptr);
}

void BrokenRun::enter(const Visit& visit) {
    // Each visit is a fresh launch: the screen of the last visit leaves (and saves) as its
    // runtime ends, and nothing loaded before may stand in for a file that this copy lacks.
    testing_support::relaunchRuntime();
    // Replaced only after the relaunch, because the last screen still saves while its runtime
    // ends. A new directory also keeps one visit's save from reaching the next.
    saves_ = std::make_unique<testing_support::TempDir>();
    ASSERT_TRUE(engine::FileUtils::setWritablePath(saves_->path()));
    engine::FileUtils::setSearchPaths({pack_.path()});
    engine::Clock::install(clock_);
    // The clock object is shared by all visits of the case, and a drive may have moved it with
    // advanceClock(), so it goes back to the start.
    clock_->set(kStart);
    // A new source with the same seed for each visit makes its draws independent of how many the
    // visits before it used.
    engine::Random::install(std::make_shared<engine::SeededRandomSource>(777));

    auto& frames = engine::SpriteFrameCache::shared();
    frames.setAtlasKey({{BuildSettings::kAtlasKeyParts[0], BuildSettings::kAtlasKeyParts[1],
                         BuildSettings::kAtlasKeyParts[2], BuildSettings::kAtlasKeyParts[3]}});
    // Loading must succeed with the atlas whole and fail as soon as one file of that kind is gone.
    EXPECT_EQ(frames.addFramesFromAtlas("base0.plist", "base0.pvr.ccz"), !atlasRemoved_);

    host_ = std::make_shared<RecordingHost>();
    NativeCodeLauncher::setHost(host_);
    // The real mixer on SDL's silent driver: a missing sound goes the way it goes on a phone.
    EXPECT_NE(engine::AudioPlayer::shared().openDevice({"dummy"}).description(), "silent");

    // An empty save writes no file, so load() below finds the fresh directory of a first launch.
    // Otherwise the file has to be in place before load() runs.
    if (!visit.save.empty()) {
        testing_support::writeWholeFile(DataManager::savePath(),
                                        engine::Plist::toXml(engine::Value(visit.save)));
    }
    DataManager::getInstance().load();
}

void BrokenRun::check(const Visit& visit, const std::string& expected) {
    SCOPED_TRACE(visit.name);
    const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    // The count covers the whole test, earlier visits included, so the end of this function
    // compares against it to see whether this visit added a failure.
    const int failuresBefore = result->total_part_count();
    // Listens from before enter(), so that what is logged while the atlas and the save load counts
    // too.
    LevelLog log;
    enter(visit);
    runner().runFirstScene(visit.scene());
    ASSERT_NE(SceneDirectory::runningScreen(), nullptr) << "the screen was not built";
    // Restarted so that the periodic draws fall on the same frames of each visit, whatever ran
    // before.
    frameNo_ = 0;
    frames(1);
    draw();
    visit.drive(*this);

    // Taken before the idle frames below, so a scene requested while idling isn't part of the
    // outcome. With no request and a fact of "area 1 state 0" the result is " | area 1 state 0".
    std::string outcome = requestedScenes();
    if (visit.fact) {
        outcome += " | " + visit.fact(*this);
    }
    EXPECT_EQ(outcome, expected) << "where the screen led";

    // Left alone, a screen that lacks a file must not keep saying so.
    const size_t idleFrom = log.size();
    frames(kIdleFrames);
    draw();
    for (const std::string& name : mentionable_) {
        const std::string again = log.since(idleFrom, name);
        EXPECT_TRUE(again.empty()) << name << " is named again while nothing happens:" << again;
    }

    for (const std::string& name : visit.asks) {
        // Guards against a misspelt name in the visit's list, which would otherwise never be among
        // the missing ones and so pass unnoticed.
        EXPECT_TRUE(std::any_of(packManifest().begin(), packManifest().end(),
                                [&name](const PackEntry& e) { return e.path == name; }))
            << name << " is not in the pack's manifest";
        if (mentionable_.count(name)) {
            EXPECT_GE(log.failures(name), 1) << name << " is missing and nothing says so";
        }
    }
    for (const std::string& name : mentionable_) {
        // These names are spared the ceiling only. The idle check above still holds for them, as
        // nobody taps then.
        if (!loggedPerAction_.count(name)) {
            // With the atlas gone, a removed file may be named in one failure line, while a frame
            // that was inside it may be named in three.
            EXPECT_LE(log.failures(name), removed_.count(name) ? kMaxFileLines : kMaxFrameLines)
                << name << " floods the log";
        }
    }
    // With the whole pack in place, no file or frame may be reported at all.
    if (removed_.empty()) {
        for (const PackEntry& entry : packManifest()) {
            EXPECT_EQ(log.failures(entry.path), 0) << entry.path << " is in the pack";
        }
    }
    checkLeftOut(visit.name);
    // The log is printed only for a visit that failed, to show beside the failed checks what the
    // game itself said.
    if (result->total_part_count() != failuresBefore) {
        std::string lines;
        for (const std::string& line : log.failureLines()) {
            lines += "\n  " + line;
        }
        ADD_FAILURE() << "warnings and errors of " << visit.name << ":" << lines;
    }
}

void BrokenRun::checkLeftOut(const std::string& visit) const {
    const engine::Scene* scene = runner().runningScene();
    ASSERT_NE(scene, nullptr);
    walk(*scene, [&](const engine::Node& node) {
        if (const auto* sprite = dynamic_cast<const engine::Sprite*>(&node)) {
            // A sprite may stay in the tree without a texture; what must not happen is that it
            // still holds one named after a removed file, for instance from a cache filled
            // earlier.
            if (sprite->texture()) {
                EXPECT_EQ(removed_.count(sprite->texture()->name()), 0u)
                    << visit << " shows the removed " << sprite->texture()->name();
            }
        }
        if (const auto* label = dynamic_cast<const engine::Label*>(&node)) {
            EXPECT_FALSE(fontRemoved_ && label->texture())
                << visit << " draws \"" << label->text() << "\" without its font";
        }
    });
    EXPECT_FALSE(musicRemoved_ && engine::AudioPlayer::shared().isMusicPlaying())
        << visit << " plays music that is not there";
}

void BrokenRun::draw() {
    // The same size as the hidden window that BrokenContentTest opens.
    drawer_->drawFrame(renderer_, runner(), {768, 1024});
    window_.swapBuffers();
    // Mesa's offscreen surface keeps every frame's buffers until the work is finished.
    window_.gl().Finish();
}

void BrokenRun::frames(int n) {
    for (int i = 0; i < n; ++i) {
        runner().stepFrame();
        // The counter runs on across calls: two calls of frames(100) draw once, at frame 150, in
        // the middle of the second.
        if (++frameNo_ % kDrawEvery == 0) {
            draw();
        }
    }
}

void BrokenRun::tap(engine::Vec2 point) {
    runner().tap(point);
}

bool BrokenRun::tapItem(const std::string& name) {
    return testing_support::tapItem(screen(), name);
}

void BrokenRun::tapUntilLeaving(engine::Vec2 point, int every, int limit) {
    // Requests are looked at only before a tap, so the frames after the last tap run to their end.
    // The limit is rounded up to whole steps: every 40 with limit 100 gives three taps and 120
    // frames. If a scene was already requested, nothing is tapped. `every` must be above zero, or
    // f never advances.
    for (int f = 0; f < limit && SceneDirectory::requests().empty(); f += every) {
        tap(point);
        frames(every);
    }
}

void BrokenRun::advanceClock(int seconds) {
    clock_->advance(seconds);
}

bool BrokenRun::tapTemptation() {
    auto* game = dynamic_cast<Game*>(&screen());
    if (game == nullptr) {
        return false;
    }
    std::vector<Mob*> mobs;
    // Collected in tag order, which the loop below takes as the stacking order: a higher tag lies
    // above a lower one.
    for (int tag = 4; tag <= 13; ++tag) {
        if (auto* mob = game->childByTag<Mob>(tag)) {
            mobs.push_back(mob);
        }
    }
    for (size_t i = 0; i < mobs.size(); ++i) {
        if (!mobs[i]->touchable()) {
            continue;
        }
        std::vector<engine::Rect> above = testing_support::itemBoxes(*game);
        // Mobs that can't be touched are counted as covering too. For the mob at index i these are
        // the ones after it, then the cat with tag 14, besides the buttons.
        for (size_t j = i + 1; j < mobs.size(); ++j) {
            above.push_back(testing_support::worldBox(*mobs[j]));
        }
        if (auto* cat = game->childByTag(14)) {
            above.push_back(testing_support::worldBox(*cat));
        }
        // Without a free point the mob is passed over and the next one tried.
        if (auto p = testing_support::clearPointOf(*mobs[i], above)) {
            tap(*p);
            // Success means that the mob stopped being touchable at once, with no frame run in
            // between. After one tap the search ends, even if it had no effect.
            return !mobs[i]->touchable();
        }
    }
    return false;
}

bool BrokenRun::tapVisitor() {
    auto* cat = screen().childByTag<RareMob>(14);
    if (cat == nullptr) {
        return false;
    }
    // Only buttons are considered as covering the cat. True means that the tap was made, not that
    // the cat answered it; a cat wholly behind buttons gives false, just like a missing one.
    if (auto p = testing_support::clearPointOf(*cat, testing_support::itemBoxes(screen()))) {
        tap(*p);
        return true;
    }
    return false;
}

engine::Node& BrokenRun::screen() const {
    ScreenLayer* layer = SceneDirectory::runningScreen();
    EXPECT_NE(layer, nullptr);
    return *layer;
}

}  // namespace broken_test
