/*
 * Exercises the promotion manager from outside: JSON goes in, and the tests look at stored
 * settings, advert lists, the picture folder, the log and the addresses requested. In most tests
 * the manager sends through a transport that reaches a local web server on its own threads, and
 * the responses are handled on the test thread while the HTTP client is polled. Handling the
 * information can start picture requests, so one poll loop carries a response through to its
 * cached files. Settings and versions live in process-wide objects, which is why tests set the
 * values they depend on first.
 */
#include "promo/QumoAdManager.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <deque>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string_view>
#include <utility>

#include "bridge/NativeCodeLauncher.h"
#include "bridge/RecordingHost.h"
#include "engine/base/AsyncFileWriter.h"
#include "engine/base/FileUtils.h"
#include "engine/base/KeyValueStore.h"
#include "engine/image/Image.h"
#include "engine/net/HttpClient.h"
#include "promo/HttpTransport.h"
#include "state/DataManager.h"
#include "tests/support/TestSupport.h"

namespace {

using Response = QumoAdManager::Response;

// A web server on 127.0.0.1 serving canned bodies by address, reached through the game's own
// HTTP client. The tests write addresses as "http://127.0.0.1:1/..."; the transport sends
// them to the server's real port; an address is looked up with its query. Unknown addresses answer
// 404, failing ones 500, and
// "/never" does not answer within the client's timeout.
class LoopbackSite {
  public:
    // Keyed by the address as a test writes it, query included and fragment left out. The test
    // thread edits this map freely; a change reaches the server with the next request, when the
    // transport copies the map.
    std::map<std::string, Response> responses;
    // Addresses exactly as the manager passed them, before the port is replaced, so a fragment
    // such as "#top" still shows here.
    std::vector<std::string> requested;
    std::vector<std::vector<std::string>> headers;

    LoopbackSite() {
        server_.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& reply) {
            if (request.path == "/never") {
                // Holds the reply for up to 3 seconds, longer than the client's 1000 ms, so the
                // client gives up first. Setting release_ ends the wait early, which keeps the
                // destructor from having to sit it out.
                std::unique_lock lock(mutex_);
                released_.wait_for(lock, std::chrono::seconds(3), [this] { return release_; });
                return;
            }
            std::lock_guard lock(mutex_);
            contentTypes_.push_back(request.get_header_value("Content-Type"));
            // The target keeps the query, which the path alone would lose: "/img/a.png?v=1" and
            // "/img/a.png?v=2" are two entries. A fragment is not part of an HTTP request, so it
            // plays no part in the lookup.
            auto it = served_.find(kFakeBase + request.target);  // with its query
            if (it == served_.end()) {
                reply.status = 404;
                return;
            }
            // A failing entry still sends its body, so a test can show that a good body under a
            // bad status is ignored.
            reply.status = it->second.ok ? 200 : 500;
            reply.set_content(it->second.body, "application/octet-stream");
        });
        // One request per connection, so no server thread lingers on an idle kept-alive connection
        // when the site shuts down.
        server_.set_keep_alive_max_count(1);
        // Binding happens before the thread starts, so port_ is known by the time a transport
        // needs it.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only stops a server that is already listening: wait for it, so that a
        // test that ends at once does not leave the listener running for ever.
        for (int i = 0; i < 5000 && !server_.is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~LoopbackSite() {
        {
            // The flag changes under the lock so that a handler about to wait cannot miss it.
            // Handlers are woken first, then the server is stopped, then the thread joined:
            // destroying a joinable std::thread would end the process.
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
        server_.stop();
        thread_.join();
    }

    // The returned function keeps a pointer to this site, so the site must outlive every manager
    // that uses it. Several managers may each take a transport; they share one client and one
    // record of requests.
    QumoAdManager::Transport transport() {
        auto http = httpTransport(client_, std::chrono::milliseconds(1000),
                                  std::chrono::milliseconds(1000));
        return [this, http](const std::string& url, const std::vector<std::string>& h,
                            size_t maxBytes, QumoAdManager::ResponseHandler handler) {
            requested.push_back(url);
            headers.push_back(h);
            {
                std::lock_guard lock(mutex_);
                // Server threads read this copy under the lock, which lets the tests change
                // responses without locking.
                served_ = responses;
            }
            std::string real = url;
            // With port_ at 40000, the leading part ending in ":1" is swapped for one ending in
            // ":40000", and the path and query stay as they are. An address with another beginning
            // is sent unchanged.
            if (real.starts_with(kFakeBase)) {
                real = "http://127.0.0.1:" + std::to_string(port_) + real.substr(kFakeBase.size());
            }
            http(real, h, maxBytes, std::move(handler));
        };
    }
    // Delivers every response, and those of the requests they start, like the frame loop.
    void run() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // A handler run by the poll may start further requests, which count as pending again, so
        // the loop goes on until the pictures have arrived too. The deadline keeps a stuck request
        // from hanging the test run.
        while (client_.pendingCount() > 0 && std::chrono::steady_clock::now() < deadline) {
            client_.waitForCompletions(std::chrono::milliseconds(20));
            client_.pollCompletions();
        }
        client_.pollCompletions();
    }

  private:
    inline static const std::string kFakeBase = "http://127.0.0.1:1";
    engine::HttpClient client_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    // Guards release_, served_ and contentTypes_, which the test thread and the server's threads
    // share. The public members are touched from the test thread alone and need no lock.
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    std::map<std::string, Response> served_;
    std::vector<std::string> contentTypes_;
};

// Tests compare a cached file with a fresh call of this function, so the encoder has to give the
// same bytes each time.
std::string pngBytes() {
    testing_support::TempDir dir;
    // Two by two pixels of four bytes each make the 16 bytes.
    engine::Image image{2, 2, std::vector<uint8_t>(16, 200)};
    EXPECT_TRUE(engine::writePng(dir.file("p.png"), image));
    return testing_support::readWholeFile(dir.file("p.png"));
}

// A PNG of noise, which does not compress: about 4 * side * side bytes.
std::string noisePng(int side, uint32_t seed) {
    engine::Image image{side, side, std::vector<uint8_t>(size_t(side) * side * 4)};
    // The standard fixes this generator's sequence, so a seed gives the same picture on every run
    // and different seeds give pictures that can be told apart.
    std::mt19937 random(seed);
    for (auto& byte : image.rgba)
        byte = static_cast<uint8_t>(random());
    // A failed encoding yields an empty string instead of stopping the test here.
    return engine::encodePng(image).value_or("");
}

// Builds one advert object by joining strings, without escaping: neither argument may hold a quote
// or a backslash. The first value is what the manager reports as appId.
std::string advert(const std::string& app, const std::string& picture) {
    return R"({"iosurlschemes": ")" + app + R"(", "imageurl1": ")" + picture + "\"}";
}

// The names and total size of the files in a folder.
std::pair<std::set<std::string>, uintmax_t> folderContents(const std::string& folder) {
    std::set<std::string> names;
    uintmax_t bytes = 0;
    // Looks at the top level of the folder and throws if the folder does not exist, so a test may
    // call this only once the cache folder has been made.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename());
        bytes += entry.file_size();
    }
    return {names, bytes};
}

class QumoAdManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes before any request, so that the picture cache and the settings land in this test's
        // own folder.
        engine::FileUtils::setWritablePath(dir.path());
        NativeCodeLauncher::setHost(host);
        // The data manager outlives a single test, and the review version is only raised by
        // responses, so a value left by an earlier test would spoil the checks against 1 and 3.
        DataManager::getInstance().setReviewVersion(1);
        manager.setTransport(fake.transport());
        manager.setInfoUrl(kInfo);
    }
    // Returns once the information and the pictures it led to are dealt with. It may be called
    // again on the same manager; the list of requested addresses keeps growing across calls.
    void respond(const std::string& json) {
        fake.responses[kInfo] = {true, json};
        manager.requestInfo();
        fake.run();
    }

    static constexpr const char* kInfo = "http://127.0.0.1:1/sorvelg/info.php";
    testing_support::TempDir dir;
    testing_support::LogCapture log;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    LoopbackSite fake;
    // Declared last and therefore destroyed first, while the site behind its transport still
    // exists.
    QumoAdManager manager;
};

}  // namespace

TEST_F(QumoAdManagerTest, SwitchesAndReviewVersion) {
    auto& store = engine::KeyValueStore::shared();
    store.setInteger("key_collabo", 1);
    // Fractions are cut towards zero: 1.9 is stored as 1 and -2.7 as -2, where rounding down would
    // give -3.
    respond(R"({"footer_banner": 1.9, "header_banner": -2.7, "inter": 0, "review_version": 3})");
    // The fallback 9 differs from every expected value, so a key that was never written would show
    // up as 9.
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
    // Five thousand unclosed brackets, to see that deep nesting is turned down without exhausting
    // the stack.
    std::string deep(5000, '[');
    // Covers text that is not JSON, JSON whose top level is not an object, members of the wrong
    // type, numbers far outside the integer range, and a body ten bytes over the size limit.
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
    // The body would set the switch to 0 if the failed status were overlooked.
    fake.responses[kInfo] = {false, R"({"collabo": 0})"};  // a failed request
    manager.requestInfo();
    fake.run();
    manager.setInfoUrl("http://127.0.0.1:1/never");  // a server that never answers
    manager.requestInfo();
    fake.run();
    manager.setInfoUrl(kInfo);
    // 5 is the value stored at the start, so none of the bodies or failed requests got through to
    // it.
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
    // Of four entries the installed app is dropped and the bare 7 is skipped as no object. The
    // advert without a picture stays in the list, so being listed does not mean it can be shown.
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
    // This file sits one level above the cache folder, just where "../data.plist" would lead, so
    // an escaping name would overwrite it.
    testing_support::writeWholeFile(dir.file("data.plist"), "saved");
    const std::string names[] = {"../data.plist", "data.plist", "..",      "",
                                 ".hidden.png",   "a\\b.png",   "picture", "x.png.exe"};
    std::string json = R"({"qumoad": [)";
    for (size_t i = 0; i < std::size(names); ++i) {
        std::string address = "http://127.0.0.1:1/" + names[i];
        fake.responses[address] = {true, pngBytes()};
        json += i ? "," : "";
        json += R"({"iosurlschemes": "a", "imageurl1": ")";
        // JSON needs the backslash doubled, and C++ doubles it again: four in the source are two
        // in the JSON and one in the parsed name.
        json += (names[i] == "a\\b.png" ? "http://127.0.0.1:1/a\\\\b.png" : address) + "\"}";
    }
    json += "]}";
    respond(json);
    EXPECT_EQ(testing_support::readWholeFile(dir.file("data.plist")), "saved");
    for (const auto& ad : manager.ads()) {
        // A refused picture leaves an empty path in its place and the advert stays in the list, so
        // code reading the paths has to expect empty ones.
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
    // Compares the whole set, so a stray file under an unforeseen name fails the test as well. The
    // cache folder is there even though no picture was kept.
    EXPECT_EQ(entries, (std::set<std::string>{"data.plist", "qumoad"}));
}

TEST_F(QumoAdManagerTest, FileNamesAndCacheableNames) {
    const std::pair<const char*, const char*> addresses[] = {
        {"http://h/a/b.png", "b.png"},   {"plain.png", "plain.png"}, {"http://h/", ""},
        {"http://h/a.png#top", "a.png"},  // a fragment never reaches the server
        {"http://h/a.png?", "a.png"},
    };
    // An address without a slash is its own name, one ending in a slash has an empty name, and a
    // bare "?" with nothing after it adds no mark.
    for (auto [address, name] : addresses)
        EXPECT_EQ(QumoAdManager::getFileName(address), name) << address;

    // A query is part of what the server answers: it names a file of its own, still one the
    // cache takes, the same whatever the fragment and wherever a '/' sits in the query.
    const std::string v2 = QumoAdManager::getFileName("http://h/a.png?v=2");
    EXPECT_TRUE(v2.starts_with("a-") && v2.ends_with(".png")) << v2;
    EXPECT_TRUE(QumoAdManager::isCacheableName(v2)) << v2;
    // The folder and the fragment do not enter the name; the last path part and the query decide
    // it.
    EXPECT_EQ(QumoAdManager::getFileName("http://h/img/a.png?v=2#top"), v2);
    EXPECT_NE(QumoAdManager::getFileName("http://h/a.png?v=1"), v2);
    EXPECT_NE(QumoAdManager::getFileName("http://h/a.png?v=20"), v2);
    // Cutting at the last slash of the whole address would give "c.png" here, so the query has to
    // be set aside before the path is split.
    const std::string slashed = QumoAdManager::getFileName("http://h/img/a.png?from=/b/c.png");
    EXPECT_TRUE(slashed.starts_with("a-") && slashed.ends_with(".png")) << slashed;
    // The extension must come from the path, not the query: "get" has none although its query ends
    // in ".png". The other two have no name before the extension.
    for (const char* refused : {"http://h/get?f=a.png", "http://h/.png?v=1", "http://h/?v=1"})
        EXPECT_FALSE(QumoAdManager::isCacheableName(QumoAdManager::getFileName(refused)))
            << refused;

    // Four bytes are left for ".png", so the first case below is exactly at the limit and the one
    // with another "n" is a single byte over it.
    const std::string longest(QumoAdManager::kMaxPictureNameBytes - 4, 'n');
    const std::pair<std::string, bool> cases[] = {
        {"b.png", true},          {"B-1_x.jpeg", true},       {"c.jpg", true},     {".png", false},
        {"a b.png", false},       {"b.gif", false},           {"日本.png", false}, {"", false},
        {longest + ".png", true}, {longest + "n.png", false},
    };
    for (const auto& [name, ok] : cases)
        EXPECT_EQ(QumoAdManager::isCacheableName(name), ok) << name;
    // The cap holds for the name with its query's mark as well.
    EXPECT_FALSE(QumoAdManager::isCacheableName(
        QumoAdManager::getFileName("http://h/" + longest + ".png?v=1")));
}

TEST_F(QumoAdManagerTest, PicturesWithAQueryAreCachedAndOverlongNamesNeverFetched) {
    fake.responses["http://127.0.0.1:1/img/q.png?v=2"] = {true, pngBytes()};
    const std::string overlong = "http://127.0.0.1:1/img/" + std::string(300, 'n') + ".png";
    fake.responses[overlong] = {true, pngBytes()};
    // The advert carries "#top" while the served entry does not; they still meet, because the
    // fragment never goes out.
    respond(R"({"qumoad": [)" + advert("a", "http://127.0.0.1:1/img/q.png?v=2#top") +
            R"(], "qumoad2": [)" + advert("b", overlong) + "]}");
    ASSERT_TRUE(manager.checkQumoAd());
    const std::string path = manager.getQumoAd().imagePaths[0];
    EXPECT_EQ(path, dir.path() + "qumoad/" + QumoAdManager::getFileName("q.png?v=2"));
    EXPECT_EQ(testing_support::readWholeFile(path), pngBytes());
    EXPECT_FALSE(manager.checkQumoAd2());
    // The overlong address is absent, which shows that its name is refused before a request is
    // made rather than after the download.
    EXPECT_EQ(fake.requested,
              (std::vector<std::string>{kInfo, "http://127.0.0.1:1/img/q.png?v=2#top"}));
    EXPECT_EQ(log.count("promotion picture name refused"), 1);
    // A name too long for the file system would otherwise surface as a failed write.
    EXPECT_EQ(log.count("save failed"), 0);
}

// "a.png?v=1" then "a.png?v=2" was one file: the changed picture was never fetched.
TEST_F(QumoAdManagerTest, AChangedQueryFetchesTheNewPictureAndRemovesTheOld) {
    // Different seeds give different contents, so the bytes on disk tell which version was stored.
    const std::string v1 = noisePng(8, 1), v2 = noisePng(8, 2);
    fake.responses["http://127.0.0.1:1/img/a.png?v=1"] = {true, v1};
    fake.responses["http://127.0.0.1:1/img/a.png?v=2"] = {true, v2};
    respond(R"({"qumoad": [)" + advert("a", "http://127.0.0.1:1/img/a.png?v=1") + "]}");
    ASSERT_TRUE(manager.checkQumoAd());
    const std::string old = manager.getQumoAd().imagePaths[0];
    EXPECT_EQ(testing_support::readWholeFile(old), v1);

    // The next launch names the new version.
    QumoAdManager next;
    next.setTransport(fake.transport());
    next.setInfoUrl(kInfo);
    // Both managers record into the same list, so it is emptied to leave only what the second one
    // asks for.
    fake.requested.clear();
    fake.responses[kInfo] = {
        true, R"({"qumoad": [)" + advert("a", "http://127.0.0.1:1/img/a.png?v=2") + "]}"};
    next.requestInfo();
    fake.run();
    EXPECT_EQ(fake.requested,
              (std::vector<std::string>{kInfo, "http://127.0.0.1:1/img/a.png?v=2"}));
    ASSERT_TRUE(next.checkQumoAd());
    const std::string fresh = next.getQumoAd().imagePaths[0];
    EXPECT_NE(fresh, old);
    EXPECT_EQ(testing_support::readWholeFile(fresh), v2);
    // The set holds the new name alone: the first version's file was removed when the response
    // stopped naming it.
    EXPECT_EQ(folderContents(dir.path() + "qumoad").first,
              std::set<std::string>{std::filesystem::path(fresh).filename()});
}

// A build made without a promotion address sent a request to a placeholder host on every
// windowed launch.
TEST_F(QumoAdManagerTest, WithoutAnAddressNothingIsRequested) {
#ifdef SORVEL_PROMO_URL
    // The macro may be defined as an empty string, which counts as having no address, so the test
    // still runs then.
    if (!std::string_view(SORVEL_PROMO_URL).empty()) {
        GTEST_SKIP() << "this build has a promotion address";
    }
#endif
    std::vector<std::string> sent;
    QumoAdManager unset;
    // A transport is supplied so that a silent manager can only be due to the absent address, not
    // to having no way to send.
    unset.setTransport([&sent](const std::string& url, const std::vector<std::string>&, size_t,
                               QumoAdManager::ResponseHandler) { sent.push_back(url); });
    unset.requestInfo();
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(sent.empty()) << sent.front();
    EXPECT_EQ(log.count("promotion is off"), 1);
    EXPECT_FALSE(unset.checkQumoAd());
}

// Outside addresses went into the log whole, a line as long as the response allowed.
TEST_F(QumoAdManagerTest, LogLinesCutLongAddresses) {
    // One name has an extension the cache does not take and the other is too long, so both kinds
    // of refusal are logged with an oversized address.
    const std::string huge = "http://127.0.0.1:1/" + std::string(120'000, 'x') + ".gif";
    const std::string longPng = "http://127.0.0.1:1/" + std::string(100'000, 'y') + ".png";
    respond(R"({"qumoad": [)" + advert("a", huge) + R"(], "qumoad2": [)" + advert("b", longPng) +
            "]}");
    QumoAdManager lonely;
    lonely.setInfoUrl(huge);
    lonely.requestInfo();
    EXPECT_TRUE(log.contains("promotion picture name refused"));
    EXPECT_TRUE(log.contains("no HTTP client"));
    // Checks the whole captured log, so a new message that prints an outside address uncut would
    // fail here too. The failure text is itself cut to 80 characters.
    for (const auto& line : log.lines()) {
        EXPECT_LT(line.size(), 1000u) << line.substr(0, 80);
    }
}

// One response of many adverts made the game fetch and keep every picture, until the disk
// was full and saves failed.
TEST_F(QumoAdManagerTest, AHostileResponseCachesOnlyWhatCanBeShown) {
    std::string first, second;
    for (int i = 0; i < 40; ++i) {
        const std::string a = "http://127.0.0.1:1/img/a" + std::to_string(i) + ".png";
        const std::string b = "http://127.0.0.1:1/img/b" + std::to_string(i) + ".png";
        fake.responses[a] = fake.responses[b] = {true, pngBytes()};
        first += (i ? "," : "") + advert("a" + std::to_string(i), a);
        second += (i ? "," : "") + advert("b" + std::to_string(i), b);
    }
    respond(R"({"qumoad": [)" + first + R"(], "qumoad2": [)" + second + "]}");

    // The title shows the first advert of the first list; the main scene picks among all of
    // the second list, whose small pictures all fit the budget.
    EXPECT_EQ(fake.requested.size(), 1u + 1 + 40);
    auto [files, bytes] = folderContents(dir.path() + "qumoad");
    EXPECT_EQ(files.size(), 1u + 40);
    EXPECT_TRUE(files.count("a0.png"));
    EXPECT_FALSE(files.count("a1.png"));
    EXPECT_TRUE(manager.checkQumoAd());
    ASSERT_EQ(manager.ads2().size(), 40u);
    // The second list is drawn from at random, so a single good answer would say little about the
    // other adverts.
    for (size_t i = 0; i < 100; ++i) {
        EXPECT_TRUE(manager.checkQumoAd2());
    }
}

// The second list was cut to its first ten adverts: the eleventh and twelfth were never
// fetched nor shown.
TEST_F(QumoAdManagerTest, EveryAdvertOfTheSecondListIsFetchedAndShown) {
    host->installedPackages = {"b4"};
    std::string list;
    for (int i = 0; i < 13; ++i) {
        const std::string address = "http://127.0.0.1:1/img/b" + std::to_string(i) + ".png";
        fake.responses[address] = {true, pngBytes()};
        list += (i ? "," : "") + advert("b" + std::to_string(i), address);
    }
    respond(R"({"qumoad2": [)" + list + "]}");
    // Thirteen adverts less the installed b4.
    ASSERT_EQ(manager.ads2().size(), 12u);
    for (const char* last : {"http://127.0.0.1:1/img/b11.png", "http://127.0.0.1:1/img/b12.png"})
        EXPECT_EQ(std::count(fake.requested.begin(), fake.requested.end(), last), 1) << last;
    EXPECT_EQ(std::count(fake.requested.begin(), fake.requested.end(),
                         std::string("http://127.0.0.1:1/img/b4.png")),
              0);
    std::set<std::string> picked;
    // With even picks among 12, the chance that 400 draws miss a given advert is (11/12)^400,
    // below one in 10^15, so a failure points to an advert that cannot be picked.
    for (int i = 0; i < 400; ++i) {
        ASSERT_TRUE(manager.checkQumoAd2());
        picked.insert(manager.getQumoAd2().appId);
    }
    EXPECT_EQ(picked.size(), 12u);
    EXPECT_TRUE(picked.count("b11") && picked.count("b12"));
}

// All pictures at once made one connection each: a long list is fetched a few at a time.
TEST_F(QumoAdManagerTest, PicturesAreFetchedAFewAtATime) {
    // Requests are parked here with their handlers, so the test decides when each is answered and
    // can count how many are open at once.
    std::vector<std::pair<std::string, QumoAdManager::ResponseHandler>> open;
    manager.setTransport([&open](const std::string& url, const std::vector<std::string>&, size_t,
                                 QumoAdManager::ResponseHandler handler) {
        open.emplace_back(url, std::move(handler));
    });
    std::string list;
    for (int i = 0; i < 12; ++i) {
        list += (i ? "," : "") +
                advert("b" + std::to_string(i), "http://h/b" + std::to_string(i) + ".png");
    }
    manager.requestInfo();
    ASSERT_EQ(open.size(), 1u);
    // The list is emptied before the handler runs, because the handler adds picture requests to it
    // at once. The old list lives until the end of the statement, which keeps the running handler
    // alive.
    std::exchange(open, {}).front().second({true, R"({"qumoad2": [)" + list + "]}"});
    std::set<std::string> asked;
    while (!open.empty()) {
        EXPECT_LE(open.size(), QumoAdManager::kMaxPicturesInFlight);
        // Moved out and erased before the call: the handler may append to the list, and a growing
        // vector would move its elements while one of them was running.
        auto [url, handler] = std::move(open.front());
        open.erase(open.begin());
        asked.insert(url);
        // b3 gets a proper picture but a failed status, so only the status can keep it out. That
        // leaves 11 files from 12 requests.
        handler({url != "http://h/b3.png", pngBytes()});  // a failed one does not stall the rest
    }
    EXPECT_EQ(asked.size(), 12u);
    EXPECT_EQ(folderContents(dir.path() + "qumoad").first.size(), 11u);
}

TEST_F(QumoAdManagerTest, ThePictureCacheKeepsToItsByteBudget) {
    // Four pictures of about 1.4 MB: within the size of one picture, not all within the cache.
    std::string list;
    for (int i = 0; i < 4; ++i) {
        const std::string address = "http://127.0.0.1:1/img/big" + std::to_string(i) + ".png";
        fake.responses[address] = {true, noisePng(600, i)};
        // Guards the premise of the test: a picture over its own size limit would be refused for
        // that reason, and the cache budget would not be tried.
        ASSERT_LE(fake.responses[address].body.size(), QumoAdManager::kMaxPictureBytes);
        list += (i ? "," : "") + advert("app" + std::to_string(i), address);
    }
    respond(R"({"qumoad2": [)" + list + "]}");
    auto [files, bytes] = folderContents(dir.path() + "qumoad");
    EXPECT_LE(bytes, QumoAdManager::kMaxCacheBytes);
    // Each picture holds 600 * 600 * 4 = 1,440,000 bytes of pixels, so two take about 2.9 MB and a
    // third would bring it to about 4.3 MB. Changing kMaxCacheBytes beyond that range changes this
    // count.
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(log.count("promotion picture cache is full"), 2);
}

TEST_F(QumoAdManagerTest, PicturesTheResponseNoLongerNamesAreDeleted) {
    const std::string cache = dir.path() + "qumoad/";
    std::filesystem::create_directories(cache);
    for (const char* name : {"keep.png", "old.png", "second.png", "notes.txt"})
        testing_support::writeWholeFile(cache + name, pngBytes());
    respond(R"({"qumoad": [)" + advert("a", "http://127.0.0.1:1/img/keep.png") + "," +
            advert("b", "http://127.0.0.1:1/img/second.png") + "]}");
    // Being named is not enough to be kept: second.png is in the response, but as the second
    // advert of the first list it is not one that can be shown. The text file goes as well, so
    // nothing else should be stored in this folder.
    EXPECT_EQ(folderContents(cache).first, std::set<std::string>{"keep.png"});
    EXPECT_TRUE(manager.checkQumoAd());
    EXPECT_EQ(fake.requested.size(), 1u);  // the kept picture was not fetched again
}

TEST_F(QumoAdManagerTest, AResponseToAnEarlierTransportIsDropped) {
    QumoAdManager::ResponseHandler earlier;
    manager.setTransport(
        [&earlier](const std::string&, const std::vector<std::string>&, size_t,
                   QumoAdManager::ResponseHandler handler) { earlier = std::move(handler); });
    manager.requestInfo();
    // Calling an empty std::function would throw, so the test stops here if no request was made.
    ASSERT_TRUE(earlier);
    manager.setTransport(fake.transport());
    // Answers the first request after the transport was replaced; the body is valid and would
    // store 4 if it were accepted.
    earlier({true, R"({"collabo": 4})"});
    // 9 is the fallback for an absent key, so this relies on key_collabo not having been stored
    // before.
    EXPECT_EQ(engine::KeyValueStore::shared().getInteger("key_collabo", 9), 9);
}

TEST_F(QumoAdManagerTest, AnAddressWithoutSlashIsCachedUnderTheWholeAddress) {
    std::filesystem::create_directories(dir.path() + "qumoad");
    // Put there beforehand, because a bare name is no address a request could reach.
    testing_support::writeWholeFile(dir.path() + "qumoad/plain.png", pngBytes());
    respond(R"({"qumoad": [{"iosurlschemes": "a", "imageurl1": "plain.png"}]})");
    ASSERT_TRUE(manager.checkQumoAd());
    EXPECT_EQ(manager.getQumoAd().imagePaths[0], dir.path() + "qumoad/plain.png");
    EXPECT_EQ(fake.requested.size(), 1u);  // a file of that name is taken to be the picture
}

TEST_F(QumoAdManagerTest, AnUndecodablePictureIsNotCached) {
    // Served with a good status and an accepted name, so only the content can be the reason for
    // refusing it.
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
        json += i ? "," : "";
        json += R"({"iosurlschemes": "app)" + std::to_string(i) + R"(", "imageurl1": ")" + address +
                "\"}";
    }
    respond(json + "]}");
    std::set<std::string> picked;
    // With even picks among four adverts, 60 draws miss one of them about once in eight million
    // runs.
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(manager.checkQumoAd2());
        picked.insert(manager.getQumoAd2().appId);
    }
    EXPECT_EQ(picked.size(), 4u);
}

TEST_F(QumoAdManagerTest, PopupIsAnnouncedOncePerVersion) {
    DataManager::getInstance().setPopupVersion(2);
    respond(R"({"popup": {"version": 2, "text": "新"}})");
    // The popup stays available for display when its version is already known; only the
    // announcement is held back.
    EXPECT_TRUE(manager.getQumoPopup().available);
    EXPECT_EQ(manager.getQumoPopup().text, "新");
    EXPECT_FALSE(manager.checkQumoPopup());
    respond(R"({"popup": {"version": 3}})");
    // Version 3 is above the stored 2, so it is announced, and the stored version is 3 afterwards.
    // That is what makes the second check answer no.
    EXPECT_TRUE(manager.checkQumoPopup());
    EXPECT_EQ(DataManager::getInstance().getPopupVersion(), 3);
    EXPECT_FALSE(manager.checkQumoPopup());
}

TEST_F(QumoAdManagerTest, WithoutTransportRequestsFailQuietly) {
    QumoAdManager lonely;
    lonely.setInfoUrl(kInfo);
    lonely.requestInfo();
    EXPECT_TRUE(log.contains("no HTTP client"));
    EXPECT_FALSE(lonely.checkQumoAd());
}

TEST_F(QumoAdManagerTest, TheShippedSampleInformationIsUnderstood) {
    std::string sample = testing_support::readWholeFile(SORVEL_PROMO_SAMPLE);
    ASSERT_FALSE(sample.empty());
    // Each pass replaces one six-character marker. The loop ends because the replacement does not
    // contain the marker itself.
    for (size_t at; (at = sample.find("@BASE@")) != std::string::npos;) {
        sample.replace(at, 6, "http://127.0.0.1:1");
    }
    // No picture is put up on the site for this test, so the checks below look at what was parsed
    // and not at whether an advert is ready.
    respond(sample);
    EXPECT_EQ(manager.ads().size(), 1u);
    EXPECT_EQ(manager.ads2().size(), 2u);
    EXPECT_TRUE(manager.getQumoPopup().available);
    EXPECT_EQ(engine::KeyValueStore::shared().getInteger("key_collabo", 0), 1);
}
