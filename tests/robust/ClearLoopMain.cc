// The child that the clear-kill test starts and kills: the real game, headless and without
// drawing, on a data folder whose area is one tap short of cleared, on a slow disk (every
// fsync takes a while, as on a busy phone's flash).
//
// Usage: robust_clear_loop <data folder> <asset folder> <report fd> <pace fd> <mode>
//   mode "clear": opens the main scene, taps the one temptation (the clearing tap) and then
//     runs the white fade a frame at a time. After each frame it reports "f <frame> <opacity>"
//     and waits for one byte on the pace descriptor, so that the test can kill it at that
//     frame; it ends when the descriptor is closed.
//   mode "title": opens the title, taps it, runs a frame and reports "s <scene name>": where
//     the next start of the game leads.
// Reports are single lines on the report descriptor. Exits with 2 when the game did not do
// what the mode needs (no temptation, no fade).

#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/nav/SceneDirectory.h"
#include "engine/base/AtomicFile.h"
#include "engine/base/Log.h"
#include "engine/base/StringFormat.h"
#include "engine/scene/SceneRunner.h"
#include "host/driver/GameSession.h"

namespace {

int reportFd = -1;

void report(const std::string& text) {
    std::string line = text + "\n";
    if (::write(reportFd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        std::_Exit(4);
    }
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "robust_clear_loop[%d]: %s\n", static_cast<int>(::getpid()), why.c_str());
    std::_Exit(2);
}

// A disk whose syncs take a fifth of a second: long enough that a frame always runs while a
// save is still on its way.
class SlowDisk : public engine::FileIo {
  public:
    int fsync(int fd) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return FileIo::fsync(fd);
    }
};

void replaceWith(SceneId id, GameSession& session) {
    auto scene = SceneDirectory::create(id);
    if (!scene) {
        fail(engine::format("scene %s cannot be made", sceneName(id)));
    }
    engine::SceneRunner::shared().replaceScene(std::move(scene));
    session.stepFrame();
}

void tap(engine::Vec2 at, GameSession& session) {
    engine::SceneRunner& runner = engine::SceneRunner::shared();
    runner.touchBegan(0, at);
    session.stepFrame();
    runner.touchEnded(0, at);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: %s <data folder> <asset folder> <report fd> <pace fd> <mode>\n",
                     argv[0]);
        return 1;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    reportFd = std::atoi(argv[3]);
    const int paceFd = std::atoi(argv[4]);
    const std::string mode = argv[5];

    SlowDisk disk;
    engine::setFileIoForTesting(&disk);
    SessionOptions options;
    options.dataDir = argv[1];
    options.assetDir = argv[2];
    options.windowWidth = 768;
    options.windowHeight = 1024;
    options.headless = true;
    options.virtualTime = true;
    options.clockStart = 1'750'000'000;
    options.render = false;
    options.openAudio = false;
    options.promotionTransport = [](const std::string&, const std::vector<std::string>&, size_t,
                                    QumoAdManager::ResponseHandler) {};
    GameSession session;  // its runtime holds the log
    engine::setLogSink([](engine::LogLevel level, const std::string& text) {
        if (level != engine::LogLevel::Debug) {
            std::fprintf(stderr, "robust_clear_loop[%d]: %s\n", static_cast<int>(::getpid()),
                         text.c_str());
        }
    });
    if (!session.start(options)) {
        fail("the session did not start");
    }

    if (mode == "title") {
        replaceWith(SceneId::Title, session);
        tap({384, 512}, session);
        session.stepFrame();
        ScreenLayer* screen = SceneDirectory::runningScreen();
        report(engine::format("s %s", screen ? sceneName(screen->screenId()) : "none"));
        char go = 0;
        while (::read(paceFd, &go, 1) == 1) {
        }
        return 0;
    }

    replaceWith(SceneId::Game, session);
    ScreenLayer* game = SceneDirectory::runningScreen();
    engine::Node* mob = nullptr;
    for (int tag = 4; tag <= 13 && game && !mob; ++tag) {
        mob = game->childByTag(tag);
    }
    if (!mob) {
        fail("the main scene has no temptation to tap");
    }
    const engine::Rect box = mob->boundingBox();
    tap(game->toWorld({box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2}),
        session);
    for (int frame = 1;; ++frame) {
        session.stepFrame();
        ScreenLayer* screen = SceneDirectory::runningScreen();
        engine::Node* white = screen ? screen->childByTag(140) : nullptr;
        if (!white) {
            fail(engine::format("no white fade at frame %d", frame));
        }
        report(engine::format("f %d %d", frame, white->opacity()));
        char go = 0;
        if (::read(paceFd, &go, 1) != 1) {
            return 0;
        }
    }
}
