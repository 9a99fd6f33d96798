// The promotion buttons of the title and the main scene with the shipped sample information,
// served on 127.0.0.1 and fetched over the real HTTP client.
#include <httplib.h>

#include <chrono>
#include <thread>

#include "host/driver/ScriptRunner.h"
#include "promo/QumoAdManager.h"
#include "tests/shell/ShellFixture.h"

namespace {

class SampleServer {
  public:
    SampleServer() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        std::string info = testing_support::readWholeFile(SORVEL_PROMO_SAMPLE);
        const std::string base = "http://127.0.0.1:" + std::to_string(port_);
        for (size_t at; (at = info.find("@BASE@")) != std::string::npos;) {
            info.replace(at, 6, base);
        }
        const std::string picture = testing_support::readWholeFile(std::string(SORVEL_ASSET_DIR) +
                                                                   "/common/button_sns_t.png");
        server_.Get("/sorvelg/info.php", [info](const httplib::Request&, httplib::Response& r) {
            r.set_content(info, "application/json");
        });
        server_.Get(R"(/img/.*\.png)", [picture](const httplib::Request&, httplib::Response& r) {
            r.set_content(picture, "image/png");
        });
        server_.set_keep_alive_max_count(1);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only stops a server that is already listening: wait for it, so that a
        // test that ends at once does not leave the listener running for ever.
        for (int i = 0; i < 5000 && !server_.is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        url_ = base + "/sorvelg/info.php";
    }
    ~SampleServer() {
        server_.stop();
        thread_.join();
    }
    const std::string& infoUrl() const { return url_; }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::string url_;
    std::thread thread_;
};

class PromotionRunTest : public shell_testing::ShellTest {
  protected:
    std::vector<std::string> viewsSent() const {
        std::vector<std::string> views;
        for (const auto& call : session->host().calls()) {
            if (call.method == "CCGATrackerSendView") {
                views.push_back(std::get<std::string>(call.args.at(0)));
            }
        }
        return views;
    }
    bool sent(const std::string& view) const {
        auto views = viewsSent();
        return std::find(views.begin(), views.end(), view) != views.end();
    }
};

}  // namespace

TEST_F(PromotionRunTest, TitleAndMainSceneShowTheSampleAdvertsAndRecordTheirClicks) {
    // A player past the tutorial, in area 0 (being played): the title leads to the main scene.
    testing_support::writeWholeFile(data.file("data.plist"), R"(<?xml version="1.0"?>
<plist version="1.0"><dict><key>_tutorialState</key><integer>7</integer>
<key>_openingFlg</key><true/><key>_currentArea</key><integer>0</integer>
<key>_areaOpenState</key><array><integer>2</integer></array></dict></plist>)");
    SampleServer server;
    SessionOptions o = options();
    o.promotionTransport = nullptr;  // the real HTTP client
    o.promotionUrl = server.infoUrl();
    o.render = true;  // so that the screenshots show the buttons
    start(o);

    // The information and the pictures arrive during the splash and the loading.
    auto parsed = AutomationScript::parse(R"(wait 7
expect scene Title
screenshot title-with-advert.png
# The title's advert button: anchor (1, 1) at (right - 5, top - 135), 110 points square.
tap 703 829
)");
    ASSERT_TRUE(parsed.ok());
    ScriptRunner runner(*session, SORVEL_SCREENS);
    auto error = runner.run(parsed.commands);
    ASSERT_FALSE(error) << error->describe();
    EXPECT_TRUE(sent("titlequmoadclick_com.sorvel.sample.first"));
    EXPECT_EQ(engine::KeyValueStore::shared().getInteger("key_collabo", 0), 1);

    // The main scene builds its buttons 0.5 s after it is built; one of the second list.
    parsed = AutomationScript::parse(R"(goto Game
wait 2
expect child 19
# The cross-promotion button at (ox + 60, oy + h - 350).
tap 60 674
screenshot main-with-advert.png
)");
    ASSERT_TRUE(parsed.ok());
    error = runner.run(parsed.commands);
    ASSERT_FALSE(error) << error->describe();
    bool mainClick = sent("mainqumoadclick_com.sorvel.sample.second") ||
                     sent("mainqumoadclick_com.sorvel.sample.third");
    EXPECT_TRUE(mainClick);
    bool openedStore = false;
    for (const auto& call : session->host().calls()) {
        if (call.method == "openUrl" &&
            std::get<std::string>(call.args.at(0))
                .starts_with("market://details?id=com.sorvel.sample.")) {
            openedStore = true;
        }
    }
    EXPECT_TRUE(openedStore);
}
