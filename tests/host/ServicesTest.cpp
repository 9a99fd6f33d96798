#include <gtest/gtest.h>
#include <net/if.h>
#include <picojson.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/FileUtils.h"
#include "host/services/DesktopNotifier.h"
#include "host/services/JsonText.h"
#include "host/services/NetworkInterfaces.h"
#include "host/services/SdlSharePresenter.h"
#include "host/services/SpawnProcessLauncher.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(NetworkInterfaces, OnlyAnUpRunningNonLoopbackInterfaceWithAnIpAddressCounts) {
    const unsigned live = IFF_UP | IFF_RUNNING;
    struct Case {
        const char* what;
        std::vector<InterfaceAddress> addresses;
        bool connected;
    };
    const Case cases[] = {
        {"nothing", {}, false},
        {"loopback only",
         {{"lo", live | IFF_LOOPBACK, AF_INET}, {"lo", live | IFF_LOOPBACK, AF_INET6}},
         false},
        {"ethernet with IPv4",
         {{"lo", live | IFF_LOOPBACK, AF_INET}, {"eth0", live, AF_INET}},
         true},
        {"wifi with IPv6 only", {{"wlan0", live, AF_INET6}}, true},
        {"up but not running (cable out)", {{"eth0", IFF_UP, AF_INET}}, false},
        {"running but down", {{"eth0", IFF_RUNNING, AF_INET}}, false},
        {"link-layer entry only", {{"eth0", live, AF_PACKET}}, false},
        {"no address", {{"eth0", live, 0}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NetworkInterfaces::anyConnected(c.addresses), c.connected) << c.what;
    }
}

TEST(NetworkInterfaces, ReadsTheMachinesInterfaces) {
    // Every Linux machine has at least the loopback.
    auto addresses = NetworkInterfaces::read();
    bool loopback = false;
    for (const auto& a : addresses) {
        loopback = loopback || (a.flags & IFF_LOOPBACK);
    }
    EXPECT_TRUE(loopback);
}

TEST(JsonText, EscapesWhatJsonRequiresAndKeepsUtf8) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {"a\nb\r\tc", "\"a\\nb\\r\\tc\""},
        {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {"猫　ﾟдﾟ", "\"猫　ﾟдﾟ\""},
        {"bad \xff byte", "\"bad \xef\xbf\xbd byte\""},
        {"cut \xe7\x8c", "\"cut \xef\xbf\xbd\xef\xbf\xbd\""},
        {"overlong \xc0\xaf", "\"overlong \xef\xbf\xbd\xef\xbf\xbd\""},
        {"surrogate \xed\xa0\x80", "\"surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
    };
    for (const Case& c : cases) {
        std::string quoted = jsonQuoted(c.text);
        EXPECT_EQ(quoted, c.quoted);
        picojson::value value;
        EXPECT_TRUE(picojson::parse(value, quoted).empty()) << quoted;
    }
}

TEST(SpawnProcessLauncher, PassesEachArgumentAsItStandsWithoutAShell) {
    testing_support::TempDir folder;
    // Were it read by a shell, this would also create "pwned" here or in the current folder.
    const std::string name = folder.file("a b; touch pwned; $(touch pwned) `touch pwned` | x");
    SpawnProcessLauncher launcher;
    ASSERT_TRUE(launcher.launch("touch", {name}));
    EXPECT_EQ(launcher.waitForChildren(), 1);
    EXPECT_TRUE(engine::FileUtils::isFileExist(name));
    EXPECT_FALSE(engine::FileUtils::isFileExist(folder.file("pwned")));
    EXPECT_FALSE(engine::FileUtils::isFileExist("pwned"));
}

TEST(SpawnProcessLauncher, AMissingProgramIsOneLogLine) {
    testing_support::LogCapture log;
    SpawnProcessLauncher launcher;
    EXPECT_FALSE(launcher.launch("sorvel-no-such-program", {"x"}));
    EXPECT_EQ(log.count("could not start sorvel-no-such-program"), 1);
    EXPECT_FALSE(SpawnProcessLauncher::isOnPath("sorvel-no-such-program"));
    EXPECT_TRUE(SpawnProcessLauncher::isOnPath("touch"));
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            previous_ = old;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (previous_) {
            ::setenv(name_, previous_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> previous_;
};

struct RecordingLauncher : ProcessLauncher {
    std::vector<std::vector<std::string>> launched;
    bool launch(const std::string& program, const std::vector<std::string>& args) override {
        std::vector<std::string> line{program};
        line.insert(line.end(), args.begin(), args.end());
        launched.push_back(line);
        return true;
    }
};

TEST(DesktopNotifier, SendsThroughNotifySendOnlyWhenTheServiceIsReachable) {
    testing_support::TempDir bin;
    testing_support::writeWholeFile(bin.file("notify-send"), "");
    ASSERT_EQ(::chmod(bin.file("notify-send").c_str(), 0755), 0);
    auto launcher = std::make_shared<RecordingLauncher>();
    DesktopNotifier notifier(launcher);
    {
        ScopedEnv path("PATH", bin.path().c_str());
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus");
        EXPECT_TRUE(notifier.notify("Sorvel", "-猫"));
        EXPECT_EQ(launcher->launched,
                  (std::vector<std::vector<std::string>>{
                      {"notify-send", "--app-name=Sorvel", "--", "Sorvel", "-猫"}}));
    }
    launcher->launched.clear();
    {
        ScopedEnv path("PATH", bin.path().c_str());
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
        ScopedEnv runtime("XDG_RUNTIME_DIR", bin.path().c_str());  // holds no bus
        EXPECT_FALSE(notifier.notify("Sorvel", "x"));
    }
    {
        ScopedEnv path("PATH", "/nonexistent");
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus");
        EXPECT_FALSE(notifier.notify("Sorvel", "x"));
    }
    EXPECT_TRUE(launcher->launched.empty());
}

TEST(SdlSharePresenter, MessageNamesTheNetworkTextAndPicture) {
    std::string message = SdlSharePresenter::messageFor({"Twitter", "夏天 http://x/", "/a/01.jpg"});
    EXPECT_NE(message.find("Twitter"), std::string::npos);
    EXPECT_NE(message.find("夏天 http://x/"), std::string::npos);
    EXPECT_NE(message.find("Picture: /a/01.jpg"), std::string::npos);
    EXPECT_NE(SdlSharePresenter::messageFor({"LINE", "t", ""}).find("Picture: (none)"),
              std::string::npos);
}

TEST(SdlSharePresenter, WithoutADisplayTheDialogReportsThatItWasNotShown) {
    // SDL falls back to X11 or Wayland message boxes whatever the video driver: only try
    // where neither display is there, or a real dialog would wait for a click.
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) {
        GTEST_SKIP() << "a display is reachable";
    }
    testing_support::LogCapture log;
    SdlSharePresenter presenter;
    EXPECT_EQ(presenter.present({"LINE", "t", ""}), std::nullopt);
    EXPECT_TRUE(log.contains("share dialog could not be shown"));
}

}  // namespace
