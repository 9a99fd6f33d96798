#include "promo/QumoAdManager.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <set>

#include "bridge/NativeCodeLauncher.h"
#include "bridge/RecordingHost.h"
#include "engine/base/AsyncFileWriter.h"
#include "engine/base/FileUtils.h"
#include "engine/base/KeyValueStore.h"
#include "engine/image/Image.h"
#include "state/DataManager.h"
#include "tests/support/TestSupport.h"

namespace {

using Response = QumoAdManager::Response;

// Serves canned bodies by address; unknown addresses fail. Deliveries wait until run().
class FakeTransport {
  public:
    std::map<std::string, Response> responses;
    std::vector<std::string> requested;
    std::vector<std::vector<std::string>> headers;

    QumoAdManager::Transport transport() {
        return [this](const std::string& url, const std::vector<std::string>& h, size_t maxBytes,
                      QumoAdManager::ResponseHandler handler) {
            requested.push_back(url);
            headers.push_back(h);
            Response r = responses.count(url) ? responses[url] : Response{};
            if (r.body.size() > maxBytes)
                r = Response{};
            pending_.push_back([handler, r] { handler(r); });
        };
    }
    void run() {
        while (!pending_.empty()) {
            auto next = std::move(pending_.front());
            pending_.pop_front();
            next();
        }
    }

  private:
    std::deque<std::function<void()>> pending_;
};

std::string pngBytes() {
    testing_support::TempDir dir;
    engine::Image image{2, 2, std::vector<uint8_t>(16, 200)};
    EXPECT_TRUE(engine::writePng(dir.file("p.png"), image));
    return testing_support::readWholeFile(dir.file("p.png"));
}

class QumoAdManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::FileUtils::setWritablePath(dir.path());
        engine::KeyValueStore::resetShared();
        NativeCodeLauncher::setHost(host);
        DataManager::getInstance().setReviewVersion(1);
        manager.setTransport(fake.transport());
        manager.setInfoUrl(kInfo);
    }
    void TearDown() override {
        NativeCodeLauncher::setHost(nullptr);
        engine::KeyValueStore::resetShared();
    }
    void respond(const std::string& json) {
        fake.responses[kInfo] = {true, json};
        manager.requestInfo();
        fake.run();
    }

    static constexpr const char* kInfo = "http://127.0.0.1:1/sorvelg/info.php";
    testing_support::TempDir dir;
    testing_support::LogCapture log;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    FakeTransport fake;
    QumoAdManager manager;
};

}  // namespace

TEST_F(QumoAdManagerTest, SwitchesAndReviewVersion) {
    auto& store = engine::KeyValueStore::shared();
    store.setInteger("key_collabo", 1);
    respond(R"({"footer_banner": 1.9, "header_banner": -2.7, "inter": 0, "review_version": 3})");
    EXPECT_EQ(store.getInteger("key_footer", 9), 1);
    EXPECT_EQ(store.getInteger("key_header", 9), -2);
    EXPECT_EQ(store.getInteger("key_inter", 9), 0);
    EXPECT_EQ(store.getInteger("key_collabo", 9), 1);  // absent key leaves the stored value
    EXPECT_EQ(DataManager::getInstance().getReviewVersion(), 3);

    respond(R"({"collabo": 0, "review_version": 2})");
    EXPECT_EQ(store.getInteger("key_collabo", 9), 0);
    EXPECT_EQ(DataManager::getInstance().getReviewVersion(), 3);  // only ever raised
    EXPECT_EQ(fake.headers.front(),
              (std::vector<std::string>{"Content-Type: application/json; charset=utf-8"}));
}

TEST_F(QumoAdManagerTest, HostileOrBrokenInformationChangesNothing) {
    auto& store = engine::KeyValueStore::shared();
    store.setInteger("key_collabo", 5);
    std::string deep(5000, '[');
    const std::string bodies[] = {
        "not json",
        "[1, 2]",
        "\"text\"",
        deep,
        R"({"collabo": "0", "review_version": true, "qumoad": {}, "popup": 3})",
        R"({"collabo": 1e300, "review_version": -1e300})",
        std::string(QumoAdManager::kMaxInfoBytes + 10, ' '),
    };
    for (const auto& body : bodies) {
        respond(body);
    }
    fake.responses[kInfo] = {false, R"({"collabo": 0})"};  // a failed request
    manager.requestInfo();
    fake.run();
    EXPECT_EQ(store.getInteger("key_collabo", 9), 5);
    EXPECT_EQ(DataManager::getInstance().getReviewVersion(), 1);
    EXPECT_TRUE(manager.ads().empty());
    EXPECT_FALSE(manager.getQumoPopup().available);
    EXPECT_FALSE(manager.checkQumoAd());
    EXPECT_FALSE(manager.checkQumoAd2());
}

TEST_F(QumoAdManagerTest, InstalledAppsAreDroppedAndPicturesCached) {
    host->installedPackages = {"com.example.installed"};
    fake.responses["http://127.0.0.1:1/img/b.png"] = {true, pngBytes()};
    respond(R"({"qumoad": [
        {"iosurlschemes": "com.example.installed", "imageurl1": "http://127.0.0.1:1/img/a.png"},
        {"iosurlschemes": "com.example.b", "iosurl": "u", "imageurl1": "http://127.0.0.1:1/img/b.png"},
        7,
        {"iosurlschemes": "com.example.nopicture"}]})");
    ASSERT_EQ(manager.ads().size(), 2u);
    EXPECT_EQ(manager.ads()[0].appId, "com.example.b");
    EXPECT_EQ(manager.ads()[1].appId, "com.example.nopicture");
    ASSERT_TRUE(manager.checkQumoAd());
    QumoAd ad = manager.getQumoAd();
    EXPECT_EQ(ad.imagePaths, (std::vector<std::string>{dir.path() + "qumoad/b.png"}));
    EXPECT_EQ(testing_support::readWholeFile(ad.imagePaths[0]), pngBytes());
    // The installed app's picture was never asked for.
    EXPECT_EQ(
        std::count(fake.requested.begin(), fake.requested.end(), "http://127.0.0.1:1/img/a.png"),
        0);
}

TEST_F(QumoAdManagerTest, EmptyOrMissingListsAreNeverReady) {
    respond(R"({"qumoad": []})");
    EXPECT_FALSE(manager.checkQumoAd());
    respond(R"({})");
    EXPECT_FALSE(manager.checkQumoAd());
    EXPECT_FALSE(manager.checkQumoAd2());
}

TEST_F(QumoAdManagerTest, PictureNamesThatCouldEscapeTheCacheAreRefused) {
    testing_support::writeWholeFile(dir.file("data.plist"), "saved");
    const std::string names[] = {"../data.plist", "data.plist", "..",      "",
                                 ".hidden.png",   "a\\b.png",   "picture", "x.png.exe"};
    std::string json = R"({"qumoad": [)";
    for (size_t i = 0; i < std::size(names); ++i) {
        std::string address = "http://127.0.0.1:1/" + names[i];
        fake.responses[address] = {true, pngBytes()};
        json += (i ? "," : "") + std::string(R"({"iosurlschemes": "a", "imageurl1": ")") +
                (names[i] == "a\\b.png" ? "http://127.0.0.1:1/a\\\\b.png" : address) + "\"}";
    }
    json += "]}";
    respond(json);
    EXPECT_EQ(testing_support::readWholeFile(dir.file("data.plist")), "saved");
    for (const auto& ad : manager.ads()) {
        ASSERT_EQ(ad.imagePaths.size(), 1u);
        EXPECT_EQ(ad.imagePaths[0], "");
    }
    EXPECT_FALSE(manager.checkQumoAd());
    EXPECT_EQ(fake.requested.size(), 1u);  // only the information file was fetched
    // Nothing but the saved file, the cache folder and the settings is in the writable folder.
    engine::AsyncFileWriter::shared().waitIdle();  // the settings flush
    std::set<std::string> entries;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        entries.insert(e.path().filename());
    entries.erase("settings.plist");
    EXPECT_EQ(entries, (std::set<std::string>{"data.plist", "qumoad"}));
}

TEST_F(QumoAdManagerTest, FileNamesAndCacheableNames) {
    EXPECT_EQ(QumoAdManager::getFileName("http://h/a/b.png"), "b.png");
    EXPECT_EQ(QumoAdManager::getFileName("plain.png"), "plain.png");
    EXPECT_EQ(QumoAdManager::getFileName("http://h/"), "");
    const std::pair<const char*, bool> cases[] = {
        {"b.png", true},    {"B-1_x.jpeg", true}, {"c.jpg", true},     {".png", false},
        {"a b.png", false}, {"b.gif", false},     {"日本.png", false}, {"", false},
    };
    for (auto [name, ok] : cases)
        EXPECT_EQ(QumoAdManager::isCacheableName(name), ok) << name;
}

TEST_F(QumoAdManagerTest, AnUndecodablePictureIsNotCached) {
    fake.responses["http://127.0.0.1:1/bad.png"] = {true, "<html>not a picture</html>"};
    respond(R"({"qumoad": [{"iosurlschemes": "a", "imageurl1": "http://127.0.0.1:1/bad.png"}]})");
    EXPECT_FALSE(engine::FileUtils::isFileExist(dir.path() + "qumoad/bad.png"));
    EXPECT_FALSE(manager.checkQumoAd());
}

TEST_F(QumoAdManagerTest, SecondListPicksAtRandom) {
    std::string json = R"({"qumoad2": [)";
    for (int i = 0; i < 4; ++i) {
        std::string address = "http://127.0.0.1:1/p" + std::to_string(i) + ".png";
        fake.responses[address] = {true, pngBytes()};
        json += (i ? "," : "") + std::string(R"({"iosurlschemes": "app)") + std::to_string(i) +
                R"(", "imageurl1": ")" + address + "\"}";
    }
    respond(json + "]}");
    std::set<std::string> picked;
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(manager.checkQumoAd2());
        picked.insert(manager.getQumoAd2().appId);
    }
    EXPECT_EQ(picked.size(), 4u);
}

TEST_F(QumoAdManagerTest, PopupIsAnnouncedOncePerVersion) {
    DataManager::getInstance().setPopupVersion(2);
    respond(R"({"popup": {"version": 2, "text": "新"}})");
    EXPECT_TRUE(manager.getQumoPopup().available);
    EXPECT_EQ(manager.getQumoPopup().text, "新");
    EXPECT_FALSE(manager.checkQumoPopup());
    respond(R"({"popup": {"version": 3}})");
    EXPECT_TRUE(manager.checkQumoPopup());
    EXPECT_EQ(DataManager::getInstance().getPopupVersion(), 3);
    EXPECT_FALSE(manager.checkQumoPopup());
}

TEST_F(QumoAdManagerTest, WithoutTransportRequestsFailQuietly) {
    QumoAdManager lonely;
    lonely.requestInfo();
    EXPECT_TRUE(log.contains("no HTTP client"));
    EXPECT_FALSE(lonely.checkQumoAd());
}

TEST_F(QumoAdManagerTest, TheShippedSampleInformationIsUnderstood) {
    std::string sample = testing_support::readWholeFile(SORVEL_PROMO_SAMPLE);
    ASSERT_FALSE(sample.empty());
    for (size_t at; (at = sample.find("@BASE@")) != std::string::npos;) {
        sample.replace(at, 6, "http://127.0.0.1:1");
    }
    respond(sample);
    EXPECT_EQ(manager.ads().size(), 1u);
    EXPECT_EQ(manager.ads2().size(), 2u);
    EXPECT_TRUE(manager.getQumoPopup().available);
    EXPECT_EQ(engine::KeyValueStore::shared().getInteger("key_collabo", 0), 1);
}
