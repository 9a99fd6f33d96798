// Small fixtures for faults that killing and fuzzing found, each as the game met it.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bridge/NativeCodeLauncher.h"
#include "bridge/RecordingHost.h"
#include "engine/base/AtomicFile.h"
#include "engine/base/FileUtils.h"
#include "engine/base/KeyValueStore.h"
#include "engine/base/StringFormat.h"
#include "promo/QumoAdManager.h"
#include "state/DataManager.h"
#include "tests/support/TestSupport.h"

namespace {

using testing_support::LogCapture;
using testing_support::TempDir;

std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The id of a process that has ended and been reaped.
pid_t goneProcess() {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(0);
    }
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST(AtomicFileLeftovers, ASaveRemovesTemporariesOfEndedProcessesOnly) {
    TempDir dir;
    const std::string path = dir.file("data.plist");
    const std::string gone = std::to_string(goneProcess());
    const std::string self = std::to_string(::getpid());
    const std::string parent = std::to_string(::getppid());
    struct Case {
        std::string name;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"data.plist.tmp-" + gone + "-0", false},     // its writer was killed mid-save
        {"data.plist.tmp-" + gone + "-17", false},    //
        {"data.plist.tmp-" + self + "-999", true},    // this process may be writing it
        {"data.plist.tmp-" + parent + "-0", true},    // a live writer
        {"settings.plist.tmp-" + gone + "-0", true},  // another file's, cleaned by its own save
        {"data.plist.tmp-x-0", true},                 // not a temporary of ours
        {"data.plist.tmp-" + gone, true},             //
        {"data.plist.bad-1700000000", true},          // a damaged save kept aside
    };
    for (const Case& c : cases) {
        testing_support::writeWholeFile(dir.file(c.name), "leftover");
    }

    ASSERT_TRUE(engine::writeFileAtomically(path, "new"));

    const auto left = filesIn(dir.path());
    for (const Case& c : cases) {
        EXPECT_EQ(left.count(c.name) == 1, c.kept) << c.name;
    }
    EXPECT_EQ(testing_support::readWholeFile(path), "new");
}

// Arrays nested 60 000 deep behind closing tags that the XML reader skips (in comments, in
// CDATA) passed the nesting check, and turning the parsed tree into values ran out of stack:
// the game died at every launch, since the file was never set aside.
std::string hiddenDeepNesting(const std::string& openOneLevel) {
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>_couponNum</key>";
    for (int i = 0; i < 60000; ++i) {
        xml += openOneLevel;
    }
    for (int i = 0; i < 60000; ++i) {
        xml += "</array>";
    }
    return xml + "</dict></plist>";
}

TEST(HostilePropertyList, DeepNestingBehindCommentsOrCdataIsSetAsideNotRead) {
    const std::pair<const char*, std::string> files[] = {
        {"comments", hiddenDeepNesting("<array><!-- </array> -->")},
        {"CDATA", hiddenDeepNesting("<array><string><![CDATA[</array>]]></string>")},
    };
    for (const auto& [what, content] : files) {
        SCOPED_TRACE(what);
        TempDir saves;
        ASSERT_TRUE(engine::FileUtils::setWritablePath(saves.path()));
        testing_support::writeWholeFile(saves.file("data.plist"), content);
        testing_support::writeWholeFile(saves.file("settings.plist"), content);

        LogCapture log;
        auto setAside = [&log] {
            int n = 0;
            for (const std::string& line : log.lines()) {
                n += line.find("data.plist") != std::string::npos &&
                     line.find("kept as") != std::string::npos;
            }
            return n;
        };
        DataManager::getInstance().load();
        EXPECT_EQ(setAside(), 1);
        EXPECT_EQ(DataManager::getInstance().getCouponNum(), 0);  // a new game
        EXPECT_EQ(DataManager::getInstance().getTutorialState(), 0);
        EXPECT_FALSE(engine::FileUtils::isFileExist(saves.file("data.plist")));
        int asideCopies = 0;
        for (const std::string& name : filesIn(saves.path())) {
            if (name.starts_with("data.plist.bad-")) {
                ++asideCopies;
                EXPECT_EQ(testing_support::readWholeFile(saves.file(name)), content);
            }
        }
        EXPECT_EQ(asideCopies, 1);

        // The next launch reads no damaged file: the saved game was moved aside whole.
        testing_support::relaunchRuntime();
        DataManager::getInstance().load();
        EXPECT_EQ(setAside(), 1);

        // The settings reader takes the same path: the defaults, and a line naming the file.
        EXPECT_EQ(engine::KeyValueStore::shared().getInteger("key_sound", 7), 7);
        EXPECT_TRUE(log.contains(saves.file("settings.plist") + ": property list nested deeper"));
        testing_support::relaunchRuntime();  // the next case starts from nothing
    }
}

// A promotion server's numbers beyond double's range made the JSON reader throw, which
// ended the game.
class HostilePromotionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(engine::FileUtils::setWritablePath(saves.path()));
        engine::FileUtils::setSearchPaths({saves.path()});
        NativeCodeLauncher::setHost(std::make_shared<RecordingHost>());
    }
    TempDir saves;
};

TEST_F(HostilePromotionTest, NumbersOutOfRangeDropTheResponseWithOneLine) {
    const std::vector<std::string> bodies = {
        R"({"inter": -1e400, "collabo": 1})",
        R"({"review_version": 1e309})",
        R"({"qumoad": [{"iosurlschemes": "a", "imageurl1": "http://h/a.png", "n": 1e999}]})",
        R"({"popup": {"version": 2E+400}})",
        R"([1e400])",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        QumoAdManager manager;
        int requests = 0;
        manager.setTransport([&](const std::string&, const std::vector<std::string>&, size_t,
                                 QumoAdManager::ResponseHandler handler) {
            ++requests;
            handler({true, body});
        });
        manager.setInfoUrl("http://h/sorvelg/info.php");
        LogCapture log;
        manager.requestInfo();
        EXPECT_EQ(requests, 1);  // no picture downloads
        EXPECT_TRUE(log.contains("promotion information is not a JSON object"));
        EXPECT_TRUE(manager.ads().empty());
        EXPECT_FALSE(manager.getQumoPopup().available);
        EXPECT_EQ(engine::KeyValueStore::shared().getInteger("key_collabo", -7), -7);
        EXPECT_EQ(DataManager::getInstance().getReviewVersion(), 1);
    }
}

}  // namespace
