// The promotion manager over the real HTTP client, against a server on 127.0.0.1.
#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "bridge/NativeCodeLauncher.h"
#include "bridge/RecordingHost.h"
#include "engine/base/FileUtils.h"
#include "engine/base/KeyValueStore.h"
#include "engine/image/Image.h"
#include "engine/net/HttpClient.h"
#include "promo/HttpTransport.h"
#include "promo/QumoAdManager.h"
#include "state/DataManager.h"
#include "tests/support/TestSupport.h"

using namespace std::chrono_literals;

namespace {

// Serves the information and one picture from its own thread. Set info before the first request,
// because the handler reads it on that thread.
class PromotionServer {
  public:
    PromotionServer() {
        // 4 * 4 pixels of four bytes each need the 64 bytes given here.
        engine::Image image{4, 4, std::vector<uint8_t>(64, 120)};
        picture_ = engine::encodePng(image).value_or("");
        server_.Get("/sorvelg/info.php",
                    [this](const httplib::Request& request, httplib::Response& response) {
                        contentType_ = request.get_header_value("Content-Type");
                        response.set_content(info, "application/json");
                    });
        server_.Get("/img/ad.png", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(picture_, "image/png");
        });
        // One request per connection, so no idle kept-alive connection holds up the shutdown.
        server_.set_keep_alive_max_count(1);
        // Binding comes before the thread starts, so the port is known and url() works as soon as
        // the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only stops a server that is already listening: wait for it, so that a
        // test that ends at once does not leave the listener running for ever.
        for (int i = 0; i < 5000 && !server_.is_running(); ++i) {
            // Waits in steps of 1 ms, giving up after 5000 tries, or about five seconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~PromotionServer() {
        // stop() makes listen_after_bind return, so that join() can finish. Destroying a thread
        // that was not joined would end the program.
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    std::string info;
    std::string contentType_;

  private:
    httplib::Server server_;
    std::string picture_;
    int port_ = 0;
    std::thread thread_;
};

void deliver(engine::HttpClient& client) {
    // The deadline keeps a lost answer from hanging the test; a steady clock ignores changes of
    // the system time.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (client.pendingCount() > 0 && std::chrono::steady_clock::now() < deadline) {
        client.waitForCompletions(50ms);
        client.pollCompletions();
    }
    // Runs even if nothing was pending on entry, when the loop body is skipped.
    client.pollCompletions();
}

}  // namespace

TEST(LoopbackPromotion, InformationAndPicturesArriveOverHttp) {
    testing_support::TempDir dir;
    testing_support::LogCapture log;
    engine::FileUtils::setWritablePath(dir.path());
    auto host = std::make_shared<RecordingHost>();
    NativeCodeLauncher::setHost(host);

    PromotionServer server;
    // Built at run time because the picture's address contains the port the server was given.
    server.info =
        R"({"collabo": 1, "qumoad": [{"iosurlschemes": "com.example.app", "imageurl1": ")" +
        server.url("/img/ad.png") + R"("}]})";
    // Locals are destroyed in reverse order, so both managers go before the client they send
    // through, and the client before the server.
    engine::HttpClient client;
    QumoAdManager manager;
    manager.setTransport(httpTransport(client));
    manager.setInfoUrl(server.url("/sorvelg/info.php"));
    manager.requestInfo();
    deliver(client);  // the information, then the picture it names
    deliver(client);
    EXPECT_EQ(server.contentType_, "application/json; charset=utf-8");
    EXPECT_EQ(engine::KeyValueStore::shared().getInteger("key_collabo", 0), 1);
    ASSERT_TRUE(manager.checkQumoAd());
    // The picture lands under the temporary writable path set above, named after the last part of
    // its address.
    EXPECT_EQ(manager.getQumoAd().imagePaths[0], dir.path() + "qumoad/ad.png");

    // An unreachable server costs a log line and change nothing.
    QumoAdManager quiet;
    // A fresh manager on the same client: the advertisement loaded by the first one must not show
    // up here.
    quiet.setTransport(httpTransport(client));
    quiet.setInfoUrl("http://127.0.0.1:1/sorvelg/info.php");
    quiet.requestInfo();
    deliver(client);
    EXPECT_FALSE(quiet.checkQumoAd());
    EXPECT_TRUE(log.contains("http false"));
}
