#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/audio/AudioManager.h"
#include "app/nav/SceneDirectory.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/audio/RecordingAudioBackend.h"
#include "engine/base/KeyValueStore.h"
#include "engine/scene/SceneRunner.h"
#include "host/driver/GameSession.h"
#include "state/DataManager.h"
#include "tests/support/TestSupport.h"

namespace shell_testing {

constexpr int32_t kStart = 1'750'000'000;

// A headless session on a fresh data folder, the virtual clock at kStart, recorded audio and
// a promotion request that never leaves the machine.
class ShellTest : public ::testing::Test {
  protected:

    SessionOptions options() {
        SessionOptions o;
        o.dataDir = data.path();
        o.assetDir = SORVEL_ASSET_DIR;
        o.windowWidth = 768;
        o.windowHeight = 1024;
        o.headless = true;
        o.virtualTime = true;
        o.clockStart = kStart;
        o.render = false;
        o.openAudio = false;
        o.promotionTransport = [this](const std::string& url, const std::vector<std::string>&,
                                      size_t, QumoAdManager::ResponseHandler) {
            promotionRequests.push_back(url);
        };
        return o;
    }

    // A session owns its runtime: each start is a new launch of the program. The recorded
    // audio goes into the session's runtime before the launch hook.
    void start(SessionOptions o) {
        session.reset();
        auto beforeLaunch = std::move(o.beforeLaunch);
        o.beforeLaunch = [this, beforeLaunch](DesktopHost& host) {
            auto backend = std::make_unique<engine::RecordingAudioBackend>();
            audio = backend.get();
            engine::AudioPlayer::shared().setBackend(std::move(backend));
            if (beforeLaunch) {
                beforeLaunch(host);
            }
        };
        session = std::make_unique<GameSession>();
        ASSERT_TRUE(session->start(o));
    }
    void start() { start(options()); }

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            session->stepFrame();
        }
    }

    std::vector<std::string> hostMethods() const {
        std::vector<std::string> names;
        for (const auto& call : session->host().calls()) {
            names.push_back(call.method);
        }
        return names;
    }
    int callsTo(const std::string& method) const {
        int n = 0;
        for (const auto& call : session->host().calls()) {
            n += call.method == method ? 1 : 0;
        }
        return n;
    }
    static std::string screen() {
        ScreenLayer* s = SceneDirectory::runningScreen();
        return s ? sceneName(s->screenId()) : "none";
    }
    static void endTutorial() {
        while (!DataManager::getInstance().getTutorialEndFlg()) {
            DataManager::getInstance().incTutorialState();
        }
    }

    testing_support::TempDir data;
    engine::RecordingAudioBackend* audio = nullptr;
    std::unique_ptr<GameSession> session;
    std::vector<std::string> promotionRequests;
};

// The real program, for its command line, its output and its exit status.
struct ProgramRun {
    int status = -1;
    std::string output;  // stdout and stderr
};

// `arguments` go to the program through the shell; `environment` ("NAME=value ...", or
// "env -u NAME" parts) comes before it.
inline ProgramRun runProgram(const std::string& arguments, const std::string& environment = "") {
    ProgramRun result;
    // Mesa keeps allocations until exit in libraries it has unloaded by then, which a
    // sanitizer build of the program would report as leaks of unknown modules; the same code
    // is leak-checked in this process, where the driver is pinned (MesaLeakPins.cpp).
    const std::string command = environment + " LSAN_OPTIONS=detect_leaks=0 " +
                                std::string(SORVEL_PROGRAM) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return result;
    }
    std::array<char, 512> buffer{};
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) {
        result.output.append(buffer.data(), n);
    }
    const int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

}  // namespace shell_testing
