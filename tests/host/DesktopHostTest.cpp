/*
 * Drives DesktopHost, mostly through the static calls of NativeCodeLauncher, and checks what comes
 * out at its edges: notifications, dialogs, launched programs, log lines and files in a temporary
 * folder. The fixture installs a host built on recording doubles, so no real dialog, browser or
 * notification service is needed. Work the host posts for a later frame lands in the fixture's
 * queue and runs when a test calls runPosted(), which lets a test look at the state before and
 * after that frame. Time comes from a test clock that is moved by hand. The bridge keeps its host,
 * icon module and share callback in static state, so they are reset after each test.
 */
#include "host/services/DesktopHost.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bridge/BuildSettings.h"
#include "bridge/NativeCodeLauncher.h"
#include "bridge/RecordingHost.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Plist.h"
#include "host/overlay/ShareLinks.h"
#include "host/services/DesktopIconAdModule.h"
#include "host/services/Notifier.h"
#include "host/services/ProcessLauncher.h"
#include "tests/support/TestSupport.h"

namespace {

// Stores the text of a notification and drops its title. With `reachable` false it reports failure
// and stores nothing, so `shown` lists only what was delivered.
struct RecordingNotifier : Notifier {
    bool reachable = true;
    std::vector<std::string> shown;
    bool notify(const std::string&, const std::string& text) override {
        if (reachable) {
            shown.push_back(text);
        }
        return reachable;
    }
};

// Stores the command line before it answers, so an attempt made with `starts` false is in
// `launched` as well. Tests that expect no launch at all can therefore check for an empty list.
struct RecordingLauncher : ProcessLauncher {
    std::vector<std::vector<std::string>> launched;  // program, then its arguments
    bool starts = true;
    bool launch(const std::string& program, const std::vector<std::string>& args) override {
        std::vector<std::string> line{program};
        line.insert(line.end(), args.begin(), args.end());
        launched.push_back(line);
        return starts;
    }
};

// The player's dialogs: a share is answered at once with `reply` (nothing: it stays open until
// answer()), the exit confirmation stays open. `shows` false: no dialog can be shown.
struct ScriptedDialogs : DialogPresenter {
    std::optional<ShareAnswer> reply = ShareAnswer::Complete;
    bool shows = true;
    std::vector<ShareRequest> requests;
    int exitQuestions = 0;
    ShareAnswered openShare;
    ExitAnswered openExit;

    bool presentShare(const ShareRequest& request, ShareAnswered answered) override {
        // The request is recorded before `shows` is looked at, so tests can count attempts even
        // where no dialog can appear.
        requests.push_back(request);
        if (!shows) {
            return false;
        }
        if (reply) {
            // The answer arrives while the host is still inside presentShare, the earliest moment
            // it can come. A host that ran the game's callback straight from here would run it
            // inside the bridge call.
            answered(*reply);
        } else {
            openShare = std::move(answered);
        }
        return true;
    }
    bool presentExit(ExitAnswered answered) override {
        ++exitQuestions;
        openExit = std::move(answered);
        return shows;
    }
    bool answer(bool confirm) override {
        // The slot is emptied before the callback runs, so a callback that opens another dialog
        // does not have its new slot wiped, and a second answer() finds nothing and returns false.
        // An open share is answered before an open exit question.
        if (auto share = std::exchange(openShare, nullptr)) {
            share(confirm ? ShareAnswer::Complete : ShareAnswer::Cancel);
            return true;
        }
        if (auto exit = std::exchange(openExit, nullptr)) {
            exit(confirm);
            return true;
        }
        return false;
    }
    bool open() const override { return openShare || openExit; }
};

// GoogleTest builds a new fixture for each test, so the queue, records and folder start fresh. The
// static state of NativeCodeLauncher does not, which is why SetUp and TearDown set and clear it.
class DesktopHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An ASSERT, because the schedule, analytics and app list files are looked for in this
        // folder and the test has no meaning without it.
        ASSERT_TRUE(engine::FileUtils::setWritablePath(folder.path()));
        NativeCodeLauncher::setHost(host);
    }
    void TearDown() override {
        NativeCodeLauncher::onShareCompleted();  // drop any stored callback
        // The bridge is static and outlives the fixture. Left in place, this host would go on into
        // the next test with lambdas that capture a destroyed fixture.
        NativeCodeLauncher::setHost(nullptr);
        NativeCodeLauncher::setIconAdModule(nullptr);
    }

    // Hosts made here share the fixture's doubles, queue and quit counter, so a second host can
    // play a restarted process while the test goes on reading the same records. The lambdas
    // capture `this`, so a host must not be used after the fixture is gone. A new host receives
    // bridge calls only after setHost.
    std::shared_ptr<DesktopHost> makeHost(bool automated = false) {
        DesktopHost::Services services;
        services.post = [this](std::function<void()> task) { posted.push_back(std::move(task)); };
        services.automated = automated;
        services.quit = [this] { ++quits; };
        services.notifier = notifier;
        services.dialogs = dialogs;
        services.launcher = launcher;
        return std::make_shared<DesktopHost>(std::move(services));
    }

    // Plays one frame's worth of posted work. The queue is taken out first, so a task posted by a
    // running task waits for the next call and the loop never walks a deque that is growing. The
    // clear() is needed because a moved-from deque is not guaranteed to be empty.
    void runPosted() {
        auto tasks = std::move(posted);
        posted.clear();
        for (auto& task : tasks) {
            task();
        }
    }

    testing_support::TempDir folder;
    testing_support::ScopedClock clock;
    testing_support::LogCapture log;
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    std::deque<std::function<void()>> posted;
    int quits = 0;
    // Must stay below the members above: makeHost() copies `notifier`, `dialogs` and `launcher`,
    // and members are initialised in the order of their declaration. It is also destroyed before
    // them.
    std::shared_ptr<DesktopHost> host = makeHost();
};

// Uses EXPECT inside the loop so that one run names all the missing methods. A method is looked up
// by name and signature together, so a right name with a wrong signature fails too.
TEST_F(DesktopHostTest, RegistersEveryHostMethodOfTheBridge) {
    for (const auto& [name, signature] : RecordingHost::allMethods()) {
        EXPECT_NE(host->findStaticMethod(name, signature), nullptr) << name << signature;
    }
}

TEST_F(DesktopHostTest, RecordsEveryCallInOrderWithItsArguments) {
    NativeCodeLauncher::setLocalNotification("猫", 60, 1);
    NativeCodeLauncher::sendView("title");
    NativeCodeLauncher::isNetworkConnected();
    NativeCodeLauncher::showHeaderBanner();
    // The signatures are in JNI notation: `(Ljava/lang/String;II)V` takes a string and two ints
    // and returns nothing, `()Z` returns a boolean. The vector comparison covers order, number of
    // calls and arguments at once.
    const std::vector<HostCallRecord> expected = {
        {"showLocalNotification", "(Ljava/lang/String;II)V", {std::string("猫"), 60, 1}},
        {"CCGATrackerSendView", "(Ljava/lang/String;)V", {std::string("title")}},
        {"isNetworkConnected", "()Z", {}},
        {"showHeaderBanner", "()V", {}},
    };
    EXPECT_EQ(host->calls(), expected);
}

TEST_F(DesktopHostTest, ScheduledRemindersOutliveTheHostAndAreShownOnceWhenDue) {
    NativeCodeLauncher::setLocalNotification("one hour", 3600, 1);
    NativeCodeLauncher::setLocalNotification("two days", 172800, 2);
    NativeCodeLauncher::setLocalNotification("three days", 259200, 3);
    NativeCodeLauncher::setLocalNotification("one hour, again", 3600, 1);  // replaces id 1
    NativeCodeLauncher::cancelLocalNotification(3);
    // Read after the scheduling calls, yet still the moment they counted from, because the test
    // clock moves only when advanced.
    const int32_t start = clock->now();

    // A new process reads the same folder.
    host = makeHost();
    NativeCodeLauncher::setHost(host);
    // Four calls leave two entries: id 1 holds its second text and id 3 was cancelled. Id 1 comes
    // first although it was set last.
    const std::vector<ScheduledNotification> expected = {
        {1, "one hour, again", start + 3600},
        {2, "two days", start + 172800},
    };
    EXPECT_EQ(host->pendingNotifications(), expected);

    // The limit is inclusive: at 3599 seconds nothing is due, at 3600 the reminder is shown. The
    // second poll at the same moment returns 0, since showing a reminder removes it.
    clock->advance(3599);
    EXPECT_EQ(host->pollDueNotifications(), 0);
    clock->advance(1);
    EXPECT_EQ(host->pollDueNotifications(), 1);
    EXPECT_EQ(host->pollDueNotifications(), 0);
    EXPECT_EQ(notifier->shown, std::vector<std::string>{"one hour, again"});

    // The shown one is gone from the file too.
    auto reread = makeHost();
    EXPECT_EQ(reread->pendingNotifications(),
              (std::vector<ScheduledNotification>{{2, "two days", start + 172800}}));
}

TEST_F(DesktopHostTest, DueRemindersAreLoggedWithoutANotificationService) {
    // A failed notify() does not keep the reminder for another try: it still counts as handled,
    // its text goes to the log and it leaves the schedule.
    notifier->reachable = false;
    NativeCodeLauncher::setLocalNotification("猫看着这边", 10, 1);
    // The reminder was due after 10 seconds and is polled at 100, so one that fell due between two
    // polls is still handled.
    clock->advance(100);
    EXPECT_EQ(host->pollDueNotifications(), 1);
    EXPECT_TRUE(log.contains("reminder 1: 猫看着这边"));
    EXPECT_TRUE(host->pendingNotifications().empty());
}

TEST_F(DesktopHostTest, ACorruptScheduleFileStartsEmptyWithOneLogLine) {
    // The XML stops inside an open key, so it cannot be parsed.
    testing_support::writeWholeFile(folder.file("notifications.plist"), "<plist><dict><key>");
    host = makeHost();
    EXPECT_TRUE(host->pendingNotifications().empty());
    EXPECT_TRUE(log.contains("notification schedule"));
    NativeCodeLauncher::setHost(host);
    NativeCodeLauncher::setLocalNotification("fresh", 5, 2);
    // A further host reads the folder again and finds one entry, so the broken file was replaced
    // by a readable one and not merely ignored in memory.
    EXPECT_EQ(makeHost()->pendingNotifications().size(), 1u);
}

// A schedule file of 2 000 due entries started notify-send 2 000 times at launch: the game
// only ever keeps its three reminders there.
TEST_F(DesktopHostTest, AFloodedScheduleShowsOnlyTheGamesThreeRemindersOnce) {
    engine::ValueArray list;
    for (int i = 0; i < 2000; ++i) {
        engine::ValueMap entry;
        // Even i give 1 + i % 3 and odd i give i itself: i = 0, 1, 2, 3, 4 become ids 1, 1, 3, 3,
        // 2. The file thus mixes heavy duplicates of the three ids with 998 odd ids from 5 to 1999
        // that the game does not use.
        entry["id"] = engine::Value(i % 2 ? i : 1 + i % 3);  // ids 1 to 3 many times over
        entry["text"] = engine::Value("reminder " + std::to_string(i));
        // Ten seconds in the past, so the whole list is due at the first poll and the three shown
        // are not limited by time.
        entry["due"] = engine::Value(int64_t{clock->now()} - 10);
        list.emplace_back(std::move(entry));
    }
    engine::ValueMap root;
    root["notifications"] = engine::Value(std::move(list));
    ASSERT_TRUE(engine::Plist::writeDictionary(folder.file("notifications.plist"), root));

    host = makeHost();
    EXPECT_EQ(host->pollDueNotifications(), 3);
    EXPECT_EQ(notifier->shown.size(), 3u);
    // Each entry has its own text, so three different texts mean that no entry was shown twice.
    EXPECT_EQ(std::set<std::string>(notifier->shown.begin(), notifier->shown.end()).size(), 3u);
    // One line for the whole file, however many entries were dropped; a line for each would flood
    // the log instead.
    EXPECT_EQ(log.count("notification schedule: "), 1);
    EXPECT_EQ(host->pollDueNotifications(), 0);
    EXPECT_TRUE(makeHost()->pendingNotifications().empty());

    // Only the game's ids are taken from the bridge as well.
    NativeCodeLauncher::setHost(host);
    // Id 9 is outside 1 to 3 and is dropped without disturbing the valid call that follows.
    NativeCodeLauncher::setLocalNotification("stray", 5, 9);
    NativeCodeLauncher::setLocalNotification("kept", 5, 3);
    EXPECT_EQ(host->pendingNotifications(),
              (std::vector<ScheduledNotification>{{3, "kept", int64_t{clock->now()} + 5}}));
}

// A refused link went into the log whole: one line of 600 KB.
TEST_F(DesktopHostTest, LongLinksAreCutInTheLog) {
    const std::string tail(600'000, 'x');
    // 猫 takes three bytes in UTF-8, so 200 000 of them make 600 000 bytes. With the seven of
    // `mailto:` that is the 600007 expected in the log.
    std::string cats;
    for (int i = 0; i < 200'000; ++i)
        cats += "猫";
    NativeCodeLauncher::openUrl("javascript:" + tail);
    NativeCodeLauncher::openUrl("https://example.com/" + tail);
    NativeCodeLauncher::openUrl("mailto:" + cats);
    // The `javascript:` and `mailto:` links are refused; the `https:` one is opened and logged
    // under another wording.
    EXPECT_EQ(log.count("openUrl refused"), 2);
    // Cut between characters, never inside one: the line ends in whole 猫 and says how long
    // the value was.
    EXPECT_EQ(log.count("猫猫… (600007 bytes)"), 1);
    EXPECT_EQ(log.count("openUrl: opening https://example.com/xxx"), 1);
    // The browser still gets the whole address.
    ASSERT_EQ(launcher->launched.size(), 1u);
    EXPECT_EQ(launcher->launched[0][1].size(), 20 + tail.size());
    for (const auto& line : log.lines()) {
        EXPECT_LT(line.size(), 1000u) << line.substr(0, 80);
    }
}

// The default `reply` answers Complete inside the host call, so the completion could run too early
// here if the host did not post it.
TEST_F(DesktopHostTest, CompletedShareReportsOnceThroughThePostedTaskOnly) {
    struct Case {
        const char* network;
        std::function<void(NativeCodeLauncher::CallBackFunc)> open;
    };
    const Case cases[] = {
        {"Twitter", [](auto cb) { NativeCodeLauncher::openTwitterDialog("t", "p.jpg", cb); }},
        {"Facebook", [](auto cb) { NativeCodeLauncher::openFacebookDialog("t", "p.jpg", cb); }},
        {"LINE", [](auto cb) { NativeCodeLauncher::openLineDialog("t", "p.jpg", cb); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.network);
        int completions = 0;
        c.open([&] { ++completions; });
        // Holds in each round because runPosted() emptied the queue in the round before.
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(completions, 0) << "must not run inside the host call";
        EXPECT_EQ(dialogs->requests.back().network, c.network);
        runPosted();
        EXPECT_EQ(completions, 1);
        // The report uses the callback up, so a later one cannot run it again.
        EXPECT_FALSE(NativeCodeLauncher::hasShareCallback());
    }
}

TEST_F(DesktopHostTest, CancelledShareAndSharesWithoutCallbackPostNothing) {
    // A cancelled share has a callback but nothing to report; the shares further down are
    // completed but have no callback to tell. Both must leave the queue empty.
    dialogs->reply = ShareAnswer::Cancel;
    int completions = 0;
    NativeCodeLauncher::openTwitterDialog("t", "p.jpg", [&] { ++completions; });
    NativeCodeLauncher::openLineDialog("t", "p.jpg", [&] { ++completions; });
    EXPECT_TRUE(posted.empty());

    dialogs->reply = ShareAnswer::Complete;
    NativeCodeLauncher::openTwitterDialog("t", "p.jpg");
    NativeCodeLauncher::openFacebookDialog("t", "p.jpg");
    NativeCodeLauncher::openLineDialog("t", "p.jpg");
    EXPECT_TRUE(posted.empty());
    // Two cancelled and three completed shares: the dialog is shown whether or not a callback was
    // given.
    EXPECT_EQ(dialogs->requests.size(), 5u);
    EXPECT_EQ(completions, 0);
}

TEST_F(DesktopHostTest, ShareDialogShowsTheNetworkTextAndPicture) {
    // The page address is appended directly to the text for Twitter. The Facebook call drops both
    // of its arguments, so its request carries the address alone and an empty picture path.
    NativeCodeLauncher::openTwitterDialog("夏天", "/abs/share/01.jpg");
    NativeCodeLauncher::openFacebookDialog("ignored", "ignored.jpg");
    const std::string url(BuildSettings::kPromotionPageUrl);
    ASSERT_EQ(dialogs->requests.size(), 2u);
    EXPECT_EQ(dialogs->requests[0].network, "Twitter");
    EXPECT_EQ(dialogs->requests[0].text, "夏天" + url);
    EXPECT_EQ(dialogs->requests[0].picturePath, "/abs/share/01.jpg");
    EXPECT_EQ(dialogs->requests[1].text, url);
    EXPECT_EQ(dialogs->requests[1].picturePath, "");
}

TEST_F(DesktopHostTest, AutomatedRunsShowTheSheetAndAnswerItOnTheNextFrameWithoutABrowser) {
    struct Case {
        const char* what;
        bool automated;
        bool shows;
        ShareAnswer autoAnswer;
        bool completes;
    };
    // Two ways lead to an automatic answer: an automated run, where the sheet is shown and then
    // answered, and an ordinary run in which no sheet can be shown. Each is tried with both
    // answers.
    const Case cases[] = {
        {"automated, complete", true, true, ShareAnswer::Complete, true},
        {"automated, cancel", true, true, ShareAnswer::Cancel, false},
        {"no sheet, complete", false, false, ShareAnswer::Complete, true},
        {"no sheet, cancel", false, false, ShareAnswer::Cancel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs->requests.clear();
        dialogs->reply = std::nullopt;  // the player never answers
        dialogs->shows = c.shows;
        launcher->launched.clear();
        host = makeHost(c.automated);
        // A new host answers Complete until told otherwise.
        EXPECT_EQ(host->autoAnswer(), ShareAnswer::Complete);
        host->setAutoAnswer(c.autoAnswer);
        NativeCodeLauncher::setHost(host);
        int completions = 0;
        NativeCodeLauncher::openLineDialog("t", "p", [&] { ++completions; });
        EXPECT_EQ(dialogs->requests.size(), 1u);
        // A screenshot now still shows the sheet; it is answered when the frame runs.
        EXPECT_EQ(dialogs->open(), c.shows);
        // Two rounds, because the automatic answer is itself a posted task and may post the
        // completion in turn; runPosted() leaves that one for its next call.
        runPosted();
        runPosted();
        EXPECT_FALSE(dialogs->open());
        EXPECT_EQ(completions, c.completes ? 1 : 0);
        EXPECT_TRUE(launcher->launched.empty()) << "automatic answers open no browser";
        // A cancelled case may leave its callback stored. It must be gone before `completions`,
        // which it captures by reference, goes out of scope.
        NativeCodeLauncher::onShareCompleted();
    }
}

TEST_F(DesktopHostTest, TheSharePressedByThePlayerOpensTheNetworksWebPageThenCompletes) {
    const std::string url(BuildSettings::kPromotionPageUrl);
    const std::string encodedUrl = ShareLinks::encode(url);
    // The game's words: ideographic spaces inside and at the end, quotes, an ampersand.
    const std::string words = "夏天\u3000\"猫\" & 'x'\u3000\u3000";
    // Written out by hand so that the encoding of the words is compared with fixed bytes. The
    // inner ideographic space stays as %E3%80%80 while the two at the end are trimmed, a plain
    // space becomes %20 and not a plus, and the ampersand becomes %26 so that it cannot start a
    // new query parameter.
    const std::string encodedWords = "%E5%A4%8F%E5%A4%A9%E3%80%80%22%E7%8C%AB%22%20%26%20%27x%27";
    struct Case {
        const char* network;
        std::function<void(NativeCodeLauncher::CallBackFunc)> open;
        std::string page;
    };
    const Case cases[] = {
        {"Twitter",
         [&](auto cb) { NativeCodeLauncher::openTwitterDialog(words, "/a/share/01.jpg", cb); },
         "https://twitter.com/intent/tweet?text=" + encodedWords + "&url=" + encodedUrl},
        {"LINE", [&](auto cb) { NativeCodeLauncher::openLineDialog(words, "/a/01.jpg", cb); },
         "https://social-plugins.line.me/lineit/share?text=" + encodedWords + "&url=" + encodedUrl},
        // The bridge gives Facebook the page address alone.
        {"Facebook",
         [&](auto cb) { NativeCodeLauncher::openFacebookDialog(words, "/a/01.jpg", cb); },
         "https://www.facebook.com/sharer/sharer.php?u=" + encodedUrl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.network);
        launcher->launched.clear();
        int completions = 0;
        c.open([&] { ++completions; });
        // The browser starts within the call, while the completion waits for the posted task.
        EXPECT_EQ(launcher->launched,
                  (std::vector<std::vector<std::string>>{{"xdg-open", c.page}}));
        EXPECT_EQ(completions, 0);
        runPosted();
        EXPECT_EQ(completions, 1);
    }

    // No browser, no share: nothing is reported.
    launcher->starts = false;
    int completions = 0;
    NativeCodeLauncher::openTwitterDialog("t", "p.jpg", [&] { ++completions; });
    runPosted();
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(log.contains("the browser could not be opened"));
}

TEST_F(DesktopHostTest, TheExitAdvertAsksAndOnlyQuitEndsTheGame) {
    NativeCodeLauncher::showEndAd();
    EXPECT_EQ(dialogs->exitQuestions, 1);
    EXPECT_EQ(host->adverts().exitAdCount, 1);
    // The exit answer acts at once: `quits` is checked without runPosted().
    EXPECT_TRUE(dialogs->answer(false));  // 取消
    EXPECT_EQ(quits, 0);
    NativeCodeLauncher::showEndAd();
    EXPECT_TRUE(dialogs->answer(true));  // 退出
    EXPECT_EQ(quits, 1);

    // Automated runs keep playing: the question is answered with 取消 on the next frame.
    host = makeHost(true);
    NativeCodeLauncher::setHost(host);
    NativeCodeLauncher::showEndAd();
    EXPECT_TRUE(dialogs->open());
    runPosted();
    EXPECT_FALSE(dialogs->open());
    // The counter belongs to the fixture and is shared by both hosts, so it still holds the 1 from
    // the earlier quit.
    EXPECT_EQ(quits, 1);
}

TEST_F(DesktopHostTest, APostedCompletionRunsTheCallbackStoredWhenItRuns) {
    // A second share before the first report replaces the callback: only the newest runs.
    int first = 0;
    int second = 0;
    NativeCodeLauncher::openTwitterDialog("a", "p", [&] { ++first; });
    NativeCodeLauncher::openTwitterDialog("b", "p", [&] { ++second; });
    ASSERT_EQ(posted.size(), 2u);
    runPosted();
    EXPECT_EQ(first, 0);
    // Both posted tasks ran, but the bridge has one callback slot: the first task took the newer
    // callback and the second found none, hence 1 and not 2.
    EXPECT_EQ(second, 1);
}

// Each row gives a link and the address expected at the browser, or nullopt for a refusal. Shell
// characters may pass because the address is one entry of an argument list and no shell splits it.
// A scheme in capitals is accepted and passed on unchanged, while a web link without a host name
// is refused.
TEST_F(DesktopHostTest, OnlyWebAndStoreLinksReachTheBrowserAsOneArgument) {
    struct Case {
        std::string url;
        std::optional<std::string> opened;
    };
    // A `market:` link is rewritten to this web page, and only if a plain package id follows:
    // `com.sorvel.summer_2` passes, but an added `&referrer=y` or `;rm` refuses the whole link.
    const std::string store = "https://play.google.com/store/apps/details?id=";
    const Case cases[] = {
        {"http://example.com/a?b=c", "http://example.com/a?b=c"},
        {"https://sorvel.example/sorvelg/", "https://sorvel.example/sorvelg/"},
        {"HTTPS://Example.com", "HTTPS://Example.com"},
        {"market://details?id=com.sorvel.summer_2", store + "com.sorvel.summer_2"},
        {"http://x;rm -rf /", "http://x;rm -rf /"},
        {"https://x/$(reboot) `id` | cat & y", "https://x/$(reboot) `id` | cat & y"},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"", std::nullopt},
        {"http://", std::nullopt},
        {"https:///path", std::nullopt},
        {"market://details?id=", std::nullopt},
        {"market://details?id=com.x&referrer=y", std::nullopt},
        {"market://details?id=com.x;rm -rf /", std::nullopt},
        {"market://search?q=sorvel", std::nullopt},
        {"http://example.com/\nforged log line", std::nullopt},
        {"--help", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        launcher->launched.clear();
        // The log gathers over the whole test, so it is emptied to make the count of one refusal
        // hold for each row.
        log.clear();
        NativeCodeLauncher::openUrl(c.url);
        if (c.opened) {
            EXPECT_EQ(launcher->launched,
                      (std::vector<std::vector<std::string>>{{"xdg-open", *c.opened}}));
        } else {
            EXPECT_TRUE(launcher->launched.empty());
            EXPECT_EQ(log.count("openUrl refused"), 1);
            for (const auto& line : log.lines()) {
                // The link with a line break is refused, and the break must not reach the log
                // either, where its second half would look like an entry of its own.
                EXPECT_EQ(line.find('\n'), std::string::npos);
            }
        }
    }
}

TEST_F(DesktopHostTest, ReviewOpensTheStorePageOfAValidPackage) {
    NativeCodeLauncher::showReview(std::string(BuildSettings::kPackageId));
    NativeCodeLauncher::showReview("com.x; rm -rf ~");
    NativeCodeLauncher::showReview("");
    // One launch for three calls: the id with a semicolon and the empty id are refused before the
    // launcher is reached.
    EXPECT_EQ(
        launcher->launched,
        (std::vector<std::vector<std::string>>{
            {"xdg-open", "https://play.google.com/store/apps/details?id=com.sorvel.summer"}}));
    EXPECT_EQ(log.count("showReview refused"), 2);
}

TEST_F(DesktopHostTest, AutomatedRunsOpenNoPagesInTheBrowser) {
    host = makeHost(true);
    NativeCodeLauncher::setHost(host);
    NativeCodeLauncher::showReview(std::string(BuildSettings::kPackageId));
    NativeCodeLauncher::openUrl("https://sorvel.example/sorvelg/");
    EXPECT_TRUE(launcher->launched.empty());
    // Both calls leave a log line, so a skipped page can still be seen in an automated run.
    EXPECT_EQ(log.count("(automated run)"), 2);
}

TEST_F(DesktopHostTest, InstalledAppsComeFromTheListFileAndTheSetter) {
    // Covers the file's syntax: spaces and a carriage return around a name are trimmed, an empty
    // line is skipped, and # starts a comment on its own line or after a name. So ` com.a.b \r`
    // gives `com.a.b` and `com.c # note` gives `com.c`.
    testing_support::writeWholeFile(folder.file("installed-apps.txt"),
                                    "# apps on this desktop\n com.a.b \r\n\ncom.c # note\n");
    // The setter adds to the list file and does not replace it: names from both are found below.
    host->setInstalledPackages({"com.extra"});
    EXPECT_TRUE(NativeCodeLauncher::isInstalled("com.a.b"));
    EXPECT_TRUE(NativeCodeLauncher::isInstalled("com.c"));
    EXPECT_TRUE(NativeCodeLauncher::isInstalled("com.extra"));
    EXPECT_FALSE(NativeCodeLauncher::isInstalled("com.sorvel.summer.companion"));
    EXPECT_FALSE(NativeCodeLauncher::isInstalled("# apps on this desktop"));
    EXPECT_FALSE(NativeCodeLauncher::isInstalled(""));

    // The file is read again on each check.
    testing_support::writeWholeFile(folder.file("installed-apps.txt"),
                                    "com.sorvel.summer.companion\n");
    EXPECT_TRUE(NativeCodeLauncher::isInstalled("com.sorvel.summer.companion"));
    EXPECT_FALSE(NativeCodeLauncher::isInstalled("com.a.b"));
}

TEST_F(DesktopHostTest, NetworkCheckReadsTheMachineOrTheOverride) {
    bool machine = NativeCodeLauncher::isNetworkConnected();  // either answer is fine here
    (void)machine;
    host->setNetworkConnectedOverride(false);
    EXPECT_FALSE(NativeCodeLauncher::isNetworkConnected());
    host->setNetworkConnectedOverride(true);
    EXPECT_TRUE(NativeCodeLauncher::isNetworkConnected());
    // The calls answered by the override are recorded like the first one.
    EXPECT_EQ(host->calls().size(), 3u);
}

TEST_F(DesktopHostTest, AnalyticsViewsAreAppendedAsValidJsonLines) {
    // Each text tries a different part of JSON escaping: quotes, a backslash, a line break, a tab,
    // a control byte, and multi-byte characters that must come back unchanged.
    const std::vector<std::string> views = {"title",    "say \"hi\"", "back\\slash", "two\nlines",
                                            "主场景　", "tab\there",  "\x01"};
    for (size_t i = 0; i < views.size(); ++i) {
        NativeCodeLauncher::sendView(views[i]);
        clock->advance(1);
    }
    std::string content = testing_support::readWholeFile(folder.file("analytics.jsonl"));
    std::vector<std::string> lines;
    // Splits at each line break. One written unescaped from `two\nlines` would give an eighth
    // piece and fail the size check below.
    for (size_t start = 0; start < content.size();) {
        size_t end = content.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "every line ends with a line break";
        lines.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), views.size());
    // The clock moved one second after each of the seven views, so the first was written at now -
    // 7 and view i at start + i.
    const int32_t start = clock->now() - static_cast<int32_t>(views.size());
    for (size_t i = 0; i < views.size(); ++i) {
        picojson::value value;
        std::string error = picojson::parse(value, lines[i]);
        ASSERT_TRUE(error.empty()) << lines[i] << ": " << error;
        ASSERT_TRUE(value.is<picojson::object>());
        const auto& object = value.get<picojson::object>();
        ASSERT_TRUE(object.at("view").is<std::string>());
        EXPECT_EQ(object.at("view").get<std::string>(), views[i]);
        EXPECT_EQ(object.at("time").get<double>(), start + static_cast<double>(i));
    }
}

TEST_F(DesktopHostTest, AnalyticsWriteFailureIsOneLogLine) {
    // A folder where the file should be makes the open fail.
    ASSERT_TRUE(engine::FileUtils::createDirectories(folder.file("analytics.jsonl")));
    NativeCodeLauncher::sendView("title");
    // The failure stays inside the host: the bridge call returns normally and the log has one line
    // about it.
    EXPECT_EQ(log.count("analytics file"), 1);
}

TEST_F(DesktopHostTest, AdvertCallsAreLoggedAndObservable) {
    NativeCodeLauncher::initFooterBanner();
    NativeCodeLauncher::showFooterBanner();
    NativeCodeLauncher::showHeaderBanner();
    EXPECT_TRUE(host->adverts().footerBannerReady);
    EXPECT_TRUE(host->adverts().footerBannerVisible);
    EXPECT_TRUE(host->adverts().headerBannerVisible);
    NativeCodeLauncher::hideFooterBanner();
    NativeCodeLauncher::hideHeaderBanner();
    EXPECT_FALSE(host->adverts().footerBannerVisible);
    EXPECT_FALSE(host->adverts().headerBannerVisible);

    NativeCodeLauncher::showInterstitial();
    // With T as the start, the interstitials come at T and T+10, the exit advert at T+10 and the
    // return advert at T+15. Read at T+15, the first two times are therefore now - 5 and the last
    // is now.
    clock->advance(10);
    NativeCodeLauncher::showInterstitial();
    NativeCodeLauncher::showEndAd();
    clock->advance(5);
    NativeCodeLauncher::showGoodAd();
    const AdvertState& a = host->adverts();
    EXPECT_EQ(a.interstitialCount, 2);
    EXPECT_EQ(a.lastInterstitialTime, clock->now() - 5);
    EXPECT_EQ(a.exitAdCount, 1);
    EXPECT_EQ(a.lastExitAdTime, clock->now() - 5);
    EXPECT_EQ(a.returnAdCount, 1);
    EXPECT_EQ(a.lastReturnAdTime, clock->now());
    EXPECT_TRUE(log.contains("advert: return advert"));
}

TEST_F(DesktopHostTest, IconModuleKeepsItsPlaceAndVisibilityInTheAdvertState) {
    NativeCodeLauncher::setIconAdModule(host->createIconAdModule());
    NativeCodeLauncher::initGameIcon();
    // Held by reference on purpose: the later checks see show and hide through it, so the host
    // must update this state in place.
    const auto& icon = host->adverts().icon;
    EXPECT_TRUE(icon.created);
    EXPECT_TRUE(icon.loading);
    // Initialising creates the icon and starts loading it but does not show it; that takes
    // showGameIcon().
    EXPECT_FALSE(icon.visible);
    EXPECT_FLOAT_EQ(icon.x, 14);
    EXPECT_FLOAT_EQ(icon.y, 942);
    EXPECT_EQ(icon.spotId, BuildSettings::kIconSpotId);
    NativeCodeLauncher::showGameIcon();
    EXPECT_TRUE(icon.visible);
    NativeCodeLauncher::hideGameIcon();
    EXPECT_FALSE(icon.visible);
}

TEST_F(DesktopHostTest, ArgumentsOfTheWrongKindAreLoggedAndIgnored) {
    // Fetched from the host directly, because the typed functions of NativeCodeLauncher would not
    // compile with arguments of the wrong kind.
    const auto* method = host->findStaticMethod("showLocalNotification", "(Ljava/lang/String;II)V");
    ASSERT_NE(method, nullptr);
    (*method)({1, std::string("x"), 2});
    (*method)({});
    EXPECT_TRUE(host->pendingNotifications().empty());
    // Two lines in all for two bad calls, although the first has both a number in place of the
    // text and a string in place of a number.
    EXPECT_EQ(log.count("showLocalNotification: argument"), 2);
}

}  // namespace
