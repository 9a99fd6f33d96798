/*
 * Tests the desktop services behind the game: the connection check, JSON quoting, starting
 * programs, notifications and reminders. Pure functions are checked against tables; the others run
 * with a changed environment, where files in temporary folders take the place of the real desktop
 * tools. A reminder goes from NativeCodeLauncher to the DesktopHost set as its host, and from
 * there to ReminderTimers, whose commands are started as real child processes. With timers in use,
 * finishReminders has to come before the recorded calls or the pending list are read.
 */
#include <gtest/gtest.h>
#include <net/if.h>
#include <picojson.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/NativeCodeLauncher.h"
#include "engine/base/FileUtils.h"
#include "host/services/DesktopHost.h"
#include "host/services/DesktopNotifier.h"
#include "host/services/JsonText.h"
#include "host/services/NetworkInterfaces.h"
#include "host/services/ReminderTimers.h"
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
    // Apart from the empty list, each row expected to be false breaks a single rule, so a check
    // that goes missing turns up in its own row. The loopback row is up, running and has
    // addresses, and fails by its flag alone.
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
    // Only the flag is looked at, since names and the number of interfaces differ between
    // machines.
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
        // The parser returns an error text that is empty on success. This checks the quoting
        // independently of the expected strings above.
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
    // touch runs in a process of its own, so it must have ended before its file is looked for. The
    // result is the number of children waited for.
    EXPECT_EQ(launcher.waitForChildren(), 1);
    EXPECT_TRUE(engine::FileUtils::isFileExist(name));
    EXPECT_FALSE(engine::FileUtils::isFileExist(folder.file("pwned")));
    EXPECT_FALSE(engine::FileUtils::isFileExist("pwned"));
}

TEST(SpawnProcessLauncher, AMissingProgramIsOneLogLine) {
    testing_support::LogCapture log;
    SpawnProcessLauncher launcher;
    // A program that cannot be found makes launch itself return false, so the caller can react at
    // once.
    EXPECT_FALSE(launcher.launch("sorvel-no-such-program", {"x"}));
    EXPECT_EQ(log.count("could not start sorvel-no-such-program"), 1);
    EXPECT_FALSE(SpawnProcessLauncher::isOnPath("sorvel-no-such-program"));
    EXPECT_TRUE(SpawnProcessLauncher::isOnPath("touch"));
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
  public:
    // A null value removes the variable for the lifetime of the object. The name is kept as a bare
    // pointer and must outlive the object, as a string literal does.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied, because setenv and unsetenv may invalidate what getenv returned.
            previous_ = old;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Several of these in one scope are undone in reverse order, so even two changes of one
    // variable end at the first value.
    ~ScopedEnv() {
        if (previous_) {
            ::setenv(name_, previous_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    // Empty when the variable was not set, which differs from set to an empty string: the
    // destructor then unsets it again.
    std::optional<std::string> previous_;
};

// Starts nothing and reports success. The program goes first in each entry, followed by its
// arguments, so a test can compare whole commands.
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
    // The file may be empty because the recording launcher never runs it; it only has to be found
    // on PATH as an executable.
    testing_support::writeWholeFile(bin.file("notify-send"), "");
    ASSERT_EQ(::chmod(bin.file("notify-send").c_str(), 0755), 0);
    auto launcher = std::make_shared<RecordingLauncher>();
    DesktopNotifier notifier(launcher);
    {
        // PATH holds this folder alone, so a notify-send installed on the machine cannot be picked
        // up.
        ScopedEnv path("PATH", bin.path().c_str());
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus");
        EXPECT_TRUE(notifier.notify("Sorvel", "-猫"));
        // The service reads the text as markup: a tampered schedule must not style it.
        EXPECT_TRUE(notifier.notify("Sorvel", "<b>猫</b> & <a href='x'>"));
        // The -- before the title keeps a text such as -猫 from being read as an option. Of the
        // markup, & < and > are replaced while the apostrophes stay.
        EXPECT_EQ(launcher->launched,
                  (std::vector<std::vector<std::string>>{
                      {"notify-send", "--app-name=Sorvel", "--", "Sorvel", "-猫"},
                      {"notify-send", "--app-name=Sorvel", "--", "Sorvel",
                       "&lt;b&gt;猫&lt;/b&gt; &amp; &lt;a href='x'&gt;"}}));
    }
    // Emptied so that the last check covers just the two refusals that follow: first a program but
    // no bus, then a bus but no program.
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

// Recording stand-ins for systemd-run, systemctl and notify-send on PATH, and a user bus in
// the runtime folder. Each stand-in appends one line to `record`: its name and its arguments,
// separated by U+001F. systemd-run then runs its command at once, as its timer would later,
// unless one of its arguments is `fail`.
class DesktopStandIns {
  public:
    DesktopStandIns()
        : path_("PATH", (bin.path() + ":/usr/bin:/bin").c_str()),
          bus_("DBUS_SESSION_BUS_ADDRESS", nullptr),
          runtimeDir_("XDG_RUNTIME_DIR", runtime.path().c_str()),
          record_("SORVEL_RECORD", record().c_str()) {
        testing_support::writeWholeFile(runtime.file("bus"), "");
        const std::string log =
            "{ printf '%s' \"${0##*/}\"; for a in \"$@\"; do printf '\037%s' \"$a\"; done;"
            " printf '\\n'; } >> \"$SORVEL_RECORD\"\n";
        write("systemctl", log);
        write("notify-send", log);
        // The call is recorded before the check for `fail`, so a refused timer still appears among
        // the calls. The loop then shifts up to the first -- only; the second one is left for
        // notify-send.
        write("systemd-run", log + "for a in \"$@\"; do [ \"$a\" = \"" + fail +
                                 "\" ] && exit 1; done\n"
                                 "while [ \"$1\" != -- ]; do shift; done\nshift\nexec \"$@\"\n");
    }

    std::string record() const { return runtime.file("record.txt"); }
    // Each call, its program and arguments.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> out;
        const std::string text = testing_support::readWholeFile(record());
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            std::vector<std::string> fields;
            const std::string line = text.substr(start, end - start);
            for (size_t from = 0;;) {
                const size_t sep = line.find('\037', from);
                // For the last field sep is npos; the count is then huge and substr stops at the
                // end of the line.
                fields.push_back(line.substr(from, sep - from));
                if (sep == std::string::npos) {
                    break;
                }
                from = sep + 1;
            }
            out.push_back(fields);
        }
        return out;
    }
    std::string notifySend() const { return bin.file("notify-send"); }

    static constexpr const char* fail = "sorvel-fail";
    // Both folders must be declared before the ScopedEnv members: members are built in this order
    // and those need the paths. Destruction runs the other way, so the environment is restored
    // before the folders go.
    testing_support::TempDir bin;
    testing_support::TempDir runtime;

  private:
    void write(const std::string& name, const std::string& body) {
        testing_support::writeWholeFile(bin.file(name), "#!/bin/sh\n" + body);
        // ASSERT_EQ returns from the function it is in, which only works where nothing is
        // returned. A failure here ends this write, not the constructor that called it.
        ASSERT_EQ(::chmod(bin.file(name).c_str(), 0755), 0);
    }
    ScopedEnv path_;
    ScopedEnv bus_;
    ScopedEnv runtimeDir_;
    ScopedEnv record_;
};

class Reminders : public ::testing::Test {
  protected:
    // The host's files go to a folder of this test, so no reminders carry over from one test to
    // the next.
    void SetUp() override { ASSERT_TRUE(engine::FileUtils::setWritablePath(data.path())); }
    // The host is set for the whole process, so it is taken away again before the next test.
    void TearDown() override { NativeCodeLauncher::setHost(nullptr); }

    // Null timers stand for a desktop that has none. The new host replaces the one set before.
    std::shared_ptr<DesktopHost> makeHost(std::shared_ptr<ReminderTimers> timers) {
        DesktopHost::Services services;
        services.timers = std::move(timers);
        services.launcher = launcher;
        auto host = std::make_shared<DesktopHost>(std::move(services));
        NativeCodeLauncher::setHost(host);
        return host;
    }

    // As the game leaves: the three reminders cancelled, then scheduled.
    static void leave(const std::vector<std::string>& texts) {
        for (int id = 1; id <= 3; ++id) {
            NativeCodeLauncher::cancelLocalNotification(id);
        }
        // One hour, two days and three days. Ids start at 1 and the arrays at 0, hence id - 1; the
        // caller must pass three texts.
        const int delays[] = {3600, 172800, 259200};
        for (int id = 1; id <= 3; ++id) {
            NativeCodeLauncher::setLocalNotification(texts[id - 1], delays[id - 1], id);
        }
    }

    // The command expected for a cancelled reminder: its timer unit is stopped, by the same unit
    // name that systemd-run is given plus .timer.
    static std::vector<std::string> stop(int id) {
        return {"systemctl", "--user", "--quiet", "stop",
                "sorvel-reminder-" + std::to_string(id) + ".timer"};
    }

    testing_support::TempDir data;
    // Gives the test the time that due times are counted from, so they can be compared exactly.
    testing_support::ScopedClock clock;
    testing_support::LogCapture log;
    std::shared_ptr<SpawnProcessLauncher> launcher = std::make_shared<SpawnProcessLauncher>();
};

TEST_F(Reminders, BecomeUserTimersThatRunNotifySendWithTheTextMarkupEscapedAndCancellingStopsThem) {
    DesktopStandIns desktop;
    auto timers = ReminderTimers::forThisDesktop(launcher);
    ASSERT_NE(timers, nullptr);
    auto host = makeHost(timers);
    // Ideographic spaces, both quotes and what a shell would act on.
    const std::vector<std::string> texts = {
        "猫看着这边好像想说什么…。要试着对话吗？　　　　　　　　　",
        "…( ﾟдﾟ)ハッ！\"现在\" 不是 '悠闲' 的时候吧！？　　　　　　　",
        "$(touch /tmp/sorvel-pwned); `id` | cat & * ~ \\　　<i>",
    };
    // The text as notify-send should get it: markup characters escaped, nothing else changed.
    std::vector<std::string> shown = texts;
    shown[2] = "$(touch /tmp/sorvel-pwned); `id` | cat &amp; * ~ \\　　&lt;i&gt;";
    leave(texts);
    host->finishReminders();

    std::vector<std::vector<std::string>> expected = {stop(1), stop(2), stop(3)};
    const char* delays[] = {"--on-active=3600s", "--on-active=172800s", "--on-active=259200s"};
    for (int id = 1; id <= 3; ++id) {
        const std::string n = std::to_string(id);
        // The first -- ends the options of systemd-run, the second those of notify-send. The
        // program is given by its full path, since a user timer does not run with the game's own
        // environment.
        expected.push_back({"systemd-run", "--user", "--quiet", "--collect", delays[id - 1],
                            "--unit=sorvel-reminder-" + n, "--description=Sorvel reminder " + n,
                            "--", desktop.notifySend(), "--app-name=Sorvel", "--", "Sorvel",
                            shown[id - 1]});
        // What the timer runs when it goes off.
        expected.push_back({"notify-send", "--app-name=Sorvel", "--", "Sorvel", shown[id - 1]});
    }
    EXPECT_EQ(desktop.calls(), expected);
    EXPECT_FALSE(std::filesystem::exists("/tmp/sorvel-pwned"));
    // The timers are the schedule: nothing waits in the file for the game to show.
    EXPECT_TRUE(host->pendingNotifications().empty());
    EXPECT_FALSE(log.contains("reminders: no systemd user session"));

    NativeCodeLauncher::cancelLocalNotification(2);
    host->finishReminders();
    EXPECT_EQ(desktop.calls().back(), stop(2));
}

TEST_F(Reminders, ATimerThatCannotBeMadeIsKeptInTheFileAndWithoutTimersOneLineSaysSo) {
    {
        DesktopStandIns desktop;
        auto host = makeHost(ReminderTimers::forThisDesktop(launcher));
        // Only the second reminder fails, so it alone must end up in the file, due 172800 seconds
        // from now; the other two are left to their timers.
        leave({"one", DesktopStandIns::fail, "three"});
        host->finishReminders();
        ASSERT_EQ(host->pendingNotifications().size(), 1u);
        EXPECT_EQ(host->pendingNotifications()[0].id, 2);
        EXPECT_EQ(host->pendingNotifications()[0].dueTime, clock->now() + 172800);
        EXPECT_EQ(log.count("reminder 2: systemd-run ended with status 1"), 1);
        // Cancelled, it leaves the file as well.
        NativeCodeLauncher::cancelLocalNotification(2);
        host->finishReminders();
        EXPECT_TRUE(host->pendingNotifications().empty());
    }
    {
        // No user bus here: no timers, and the file keeps the reminders.
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
        ScopedEnv runtime("XDG_RUNTIME_DIR", data.path().c_str());
        EXPECT_EQ(ReminderTimers::forThisDesktop(launcher), nullptr);
        auto host = makeHost(nullptr);
        leave({"one", "two", "three"});
        // Leaving twice still leaves three reminders, not six, because the second round cancels
        // the first. The log line likewise appears once, not once per reminder.
        leave({"one", "two", "three"});
        EXPECT_EQ(host->pendingNotifications().size(), 3u);
        EXPECT_EQ(log.count("reminders: no systemd user session"), 1);
    }
}

}  // namespace
