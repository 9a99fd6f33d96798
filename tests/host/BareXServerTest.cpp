// The game's window on a bare X server (Xvfb, no window manager): nobody there holds the
// window's size to hints or acts on a request for full screen, and the server takes any size a
// client asks for.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/KeyValueStore.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneRunner.h"
#include "host/driver/DesktopLoop.h"
#include "host/driver/GameSession.h"
#include "tests/support/TestSupport.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

// An Xvfb of its own on a free display number, for the lifetime of the object; the session's
// SDL is pointed at it (DISPLAY set, the tests' offscreen driver lifted).
class BareXServer {
  public:
    BareXServer(int width, int height) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd,    "-screen", "0",
                                         screen, "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        // The server goes with this process, however it ends (a test that crashes included).
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) {
                _exit(1);
            }
            close(fds[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 2);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            pid_ = 0;
            close(fds[0]);
            return;
        }
        // The server writes its display number once it takes connections.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            return;
        }
        display_ = ":" + number;
        const char* video = std::getenv("SDL_VIDEODRIVER");
        savedVideo_ = video ? video : "";
        unsetenv("SDL_VIDEODRIVER");
        setenv("DISPLAY", display_.c_str(), 1);
    }
    ~BareXServer() {
        if (!savedVideo_.empty()) {
            setenv("SDL_VIDEODRIVER", savedVideo_.c_str(), 1);
        }
        unsetenv("DISPLAY");
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool running() const { return !display_.empty(); }

  private:
    pid_t pid_ = 0;
    std::string display_;
    std::string savedVideo_;
};

struct XWindow {
    Display* display = nullptr;
    ::Window window = 0;
};

XWindow xWindowOf(engine::Window& window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window.sdlWindow(), &info) || info.subsystem != SDL_SYSWM_X11) {
        return {};
    }
    return {info.info.x11.display, info.info.x11.window};
}

// The window's place and size as the X server has them (not as SDL believes them).
SDL_Rect serverGeometry(const XWindow& x) {
    XSync(x.display, False);
    ::Window root = 0;
    ::Window child = 0;
    int px = 0;
    int py = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    XGetGeometry(x.display, x.window, &root, &px, &py, &width, &height, &border, &depth);
    int rx = 0;
    int ry = 0;
    XTranslateCoordinates(x.display, x.window, root, 0, 0, &rx, &ry, &child);
    return {rx, ry, static_cast<int>(width), static_cast<int>(height)};
}

class BareXServerTest : public ::testing::Test {
  protected:
    SessionOptions options() {
        SessionOptions o;
        o.dataDir = data.path();
        o.assetDir = SORVEL_ASSET_DIR;
        o.windowWidth = 576;
        o.windowHeight = 768;
        o.automated = true;
        o.virtualTime = true;
        o.openAudio = false;
        o.promotionTransport = [](const std::string&, const std::vector<std::string>&, size_t,
                                  QumoAdManager::ResponseHandler) {};
        return o;
    }
    // As the desktop loop does: the window's events first, then the frame (drawn and swapped).
    void frames(GameSession& session, DesktopEvents& events, int n) {
        for (int i = 0; i < n; ++i) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
                events.handle(event);
            }
            session.stepFrame();
        }
    }

    testing_support::TempDir data;
};

TEST_F(BareXServerTest, AWindowSizedPastTheDriversLimitsIsSizedBackAndTheGameDrawsOn) {
    BareXServer server(1280, 1024);
    if (!server.running()) {
        GTEST_SKIP() << "no Xvfb here";
    }
    GameSession session;
    ASSERT_TRUE(session.start(options()));
    DesktopEvents events(session);
    frames(session, events, 5);
    engine::Window& window = *session.window();
    const XWindow x = xWindowOf(window);
    ASSERT_NE(x.display, nullptr);
    const engine::PixelSize limit = window.drawableLimit();
    struct Size {
        unsigned width;
        unsigned height;
    };
    for (const Size size : {Size{32766, 32766}, Size{32767, 32767}, Size{32766, 32767},
                            Size{32767, 32766}, Size{20000, 900}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        XResizeWindow(x.display, x.window, size.width, size.height);
        XSync(x.display, False);
        const uint64_t drawn = session.drawTotals().framesDrawn;
        frames(session, events, 30);  // a crash in the driver ends the test here
        const SDL_Rect geometry = serverGeometry(x);
        EXPECT_LE(geometry.w, 1280);  // no larger than the screen
        EXPECT_LE(geometry.h, 1024);
        const engine::PixelSize drawable = window.drawableSize();
        EXPECT_LE(drawable.width, limit.width);
        EXPECT_LE(drawable.height, limit.height);
        const engine::Size frame = engine::SceneRunner::shared().frameSize();
        EXPECT_EQ(frame.width, static_cast<float>(drawable.width));
        EXPECT_EQ(frame.height, static_cast<float>(drawable.height));
        EXPECT_GT(session.drawTotals().framesDrawn, drawn);
    }
    // Another program's resize that arrives after the frame's events were read and before
    // it is drawn: the game's own step asks for it here, and the frame is drawn after.
    engine::Scene* scene = engine::SceneRunner::shared().runningScene();
    ASSERT_NE(scene, nullptr);
    scene->scheduleOnce("resize", 0, [&] {
        XResizeWindow(x.display, x.window, 32766, 32766);
        XSync(x.display, False);
    });
    frames(session, events, 30);
    EXPECT_LE(serverGeometry(x).w, 1280);
    EXPECT_FALSE(session.inBackground());
    session.quit();
}

TEST_F(BareXServerTest, F11CoversTheScreenAndF11AgainBringsTheWindowBackWithoutLeavingTheGame) {
    BareXServer server(1280, 1024);
    if (!server.running()) {
        GTEST_SKIP() << "no Xvfb here";
    }
    SessionOptions o = options();
    o.rememberWindow = true;
    GameSession session;
    ASSERT_TRUE(session.start(o));
    DesktopEvents events(session);
    frames(session, events, 5);
    const XWindow x = xWindowOf(*session.window());
    ASSERT_NE(x.display, nullptr);
    const SDL_Rect windowed = serverGeometry(x);
    ASSERT_EQ(windowed.w, 576);
    ASSERT_EQ(windowed.h, 768);
    SDL_Event f11{};
    f11.type = SDL_KEYDOWN;
    f11.key.keysym.sym = SDLK_F11;

    events.handle(f11);
    uint64_t drawn = session.drawTotals().framesDrawn;
    frames(session, events, 30);
    SDL_Rect now = serverGeometry(x);
    EXPECT_EQ(now.x, 0);
    EXPECT_EQ(now.y, 0);
    EXPECT_EQ(now.w, 1280);
    EXPECT_EQ(now.h, 1024);
    EXPECT_EQ(engine::SceneRunner::shared().frameSize().width, 1280.0f);
    EXPECT_TRUE(session.window()->fullscreen());
    EXPECT_FALSE(session.inBackground());
    EXPECT_GT(session.drawTotals().framesDrawn, drawn);

    events.handle(f11);
    drawn = session.drawTotals().framesDrawn;
    frames(session, events, 30);
    now = serverGeometry(x);
    EXPECT_EQ(now.x, windowed.x);
    EXPECT_EQ(now.y, windowed.y);
    EXPECT_EQ(now.w, 576);
    EXPECT_EQ(now.h, 768);
    EXPECT_EQ(engine::SceneRunner::shared().frameSize().width, 576.0f);
    EXPECT_FALSE(session.window()->fullscreen());
    EXPECT_FALSE(session.inBackground());
    EXPECT_GT(session.drawTotals().framesDrawn, drawn);

    // The size kept for the next launch is the window's, not the screen's.
    session.quit();
    EXPECT_EQ(engine::KeyValueStore::shared().getInteger(GameSession::kWindowWidthKey, 0), 576);
}

TEST_F(BareXServerTest, AKeptSizeTheSmallScreenCannotHoldIsFittedToIt) {
    BareXServer server(200, 160);
    if (!server.running()) {
        GTEST_SKIP() << "no Xvfb here";
    }
    for (const char* stored : {"<integer>32767</integer>", "<real>1e9</real>"}) {
        SCOPED_TRACE(stored);
        testing_support::TempDir folder;
        std::ofstream(folder.file("settings.plist"))
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            << "<key>" << GameSession::kWindowWidthKey << "</key>" << stored << "<key>"
            << GameSession::kWindowHeightKey << "</key>" << stored << "</dict></plist>\n";
        SessionOptions o = options();
        o.dataDir = folder.path();
        o.rememberWindow = true;
        GameSession session;
        ASSERT_TRUE(session.start(o));
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(session.window()->sdlWindow(), &width, &height);
        EXPECT_EQ(width, 200);
        EXPECT_EQ(height, 160);
        session.stepFrame();
        session.quit();
    }
}

}  // namespace
