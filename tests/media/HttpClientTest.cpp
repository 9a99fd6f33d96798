#include "engine/net/HttpClient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/support/TestSupport.h"

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;
using namespace std::chrono_literals;

namespace {

// An HTTP server on 127.0.0.1 with one path per behaviour under test.
class LoopbackServer {
  public:
    LoopbackServer() {
        server_.Get("/ok", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content("hello " + request.get_header_value("X-Probe"), "text/plain");
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("nope", "text/plain");
        });
        // Answers only once the test is over: stands for a server that never answers.
        server_.Get("/hang", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, 20s, [this] { return release_; });
            response.set_content("late", "text/plain");
        });
        // Endless body of unannounced length.
        server_.Get("/stream", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream",
                                                  [](size_t, httplib::DataSink& sink) {
                                                      std::string block(8192, 'x');
                                                      return sink.write(block.data(), block.size());
                                                  });
        });
        server_.Get("/large", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(100'000, 'y'), "text/plain");
        });
        server_.Get("/hop", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/ok");
        });
        server_.Get("/loop", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/loop");
        });
        server_.Get("/tofile", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("file:///etc/hostname");
        });
        // One request a connection, so no server thread is held by an idle keep-alive.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        // Bound and listening already: connections wait in the backlog until accepted.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only stops a server that is already listening: wait for it, so that a
        // test that ends at once does not leave the listener running for ever.
        for (int i = 0; i < 5000 && !server_.is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~LoopbackServer() {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
        server_.stop();
        thread_.join();
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
};

// A port on which nothing listens: bound once by us, then let go.
int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

HttpRequest quick(const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.connectTimeout = 1000ms;
    request.totalTimeout = 1000ms;
    return request;
}

// Polls like the frame loop until `count` callbacks ran, waiting on the worker in between;
// gives up after a few seconds so a fault fails the test instead of hanging it.
int deliver(HttpClient& client, int count) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    int ran = 0;
    while (ran < count && std::chrono::steady_clock::now() < deadline) {
        client.waitForCompletions(50ms);
        ran += client.pollCompletions();
    }
    return ran;
}

}  // namespace

TEST(HttpClient, ResponsesFailuresAndLimits) {
    LoopbackServer server;
    HttpClient client;
    testing_support::LogCapture log;

    HttpRequest withHeader = quick(server.url("/ok"));
    withHeader.headers = {"X-Probe: 42", "Content-Type: application/json; charset=utf-8"};
    HttpRequest capped = quick(server.url("/stream"));
    capped.maxBodyBytes = 64 * 1024;
    HttpRequest cappedKnown = quick(server.url("/large"));
    cappedKnown.maxBodyBytes = 10'000;
    HttpRequest justFits = quick(server.url("/large"));
    justFits.maxBodyBytes = 100'000;
    HttpRequest loop = quick(server.url("/loop"));
    loop.maxRedirects = 3;
    HttpRequest hang = quick(server.url("/hang"));
    hang.totalTimeout = 300ms;

    struct Case {
        const char* name;
        HttpRequest request;
        bool succeeded;
        long status;
        std::string body;
        const char* error;
    } cases[] = {
        {"success with headers", withHeader, true, 200, "hello 42", ""},
        {"error status", quick(server.url("/missing")), false, 404, "nope", "HTTP status 404"},
        {"redirect followed", quick(server.url("/hop")), true, 200, "hello ", ""},
        {"redirect limit", loop, false, 302, "", "redirect"},
        {"redirect to a file", quick(server.url("/tofile")), false, 302, "", "not supported"},
        {"endless body", capped, false, 200, "", "larger than 65536"},
        {"announced body too large", cappedKnown, false, 200, "", "larger than 10000"},
        {"body at the cap", justFits, true, 200, std::string(100'000, 'y'), ""},
        {"timeout", hang, false, 0, "", "timed out"},
        {"connection refused", quick("http://127.0.0.1:" + std::to_string(closedPort()) + "/"),
         false, 0, "", "onnect"},
        {"ftp refused", quick("ftp://127.0.0.1/x"), false, 0, "", "only http and https"},
        {"file refused", quick("file:///etc/hostname"), false, 0, "", "only http and https"},
        {"no scheme", quick("127.0.0.1/ok"), false, 0, "", "only http and https"},
    };
    constexpr int kCases = sizeof cases / sizeof cases[0];
    HttpResponse got[kCases];
    bool arrived[kCases] = {};
    // All at once: the worker runs them side by side, and a slow one holds up no other.
    for (int i = 0; i < kCases; ++i) {
        client.get(cases[i].request, [&, i](const HttpResponse& response) {
            got[i] = response;
            arrived[i] = true;
        });
    }
    EXPECT_EQ(deliver(client, kCases), kCases);
    EXPECT_EQ(client.pendingCount(), 0u);
    int failures = 0;
    for (int i = 0; i < kCases; ++i) {
        const Case& c = cases[i];
        ASSERT_TRUE(arrived[i]) << c.name;
        EXPECT_EQ(got[i].succeeded, c.succeeded) << c.name;
        EXPECT_EQ(got[i].statusCode, c.status) << c.name;
        EXPECT_TRUE(got[i].body == c.body) << c.name << ": " << got[i].body.size() << " bytes";
        EXPECT_NE(got[i].error.find(c.error), std::string::npos) << c.name << ": " << got[i].error;
        EXPECT_EQ(got[i].error.empty(), c.succeeded) << c.name;
        failures += c.succeeded ? 0 : 1;
        if (!c.succeeded) {
            EXPECT_EQ(log.count(c.request.url), 1) << c.name;
        }
    }
    // One log line per failed request, none for the others.
    EXPECT_EQ(static_cast<int>(log.lines().size()), failures);
}

TEST(HttpClient, CallbacksRunOnThePollingThreadAndOnlyInAPoll) {
    LoopbackServer server;
    HttpClient client;
    std::vector<std::string> order;
    std::thread::id ranOn;
    client.get(quick(server.url("/ok")), [&](const HttpResponse& response) {
        ranOn = std::this_thread::get_id();
        order.push_back("first " + response.body);
        // Started from a callback: answered in a later poll, never in this one.
        client.get(quick(server.url("/hop")),
                   [&](const HttpResponse& second) { order.push_back("second " + second.body); });
    });
    // Finished on the worker, but nothing runs until the frame loop polls.
    ASSERT_TRUE(client.waitForCompletions(5s));
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(client.pollCompletions(), 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(order, std::vector<std::string>{"first hello "});
    EXPECT_EQ(client.pollCompletions() + deliver(client, 1), 1);
    EXPECT_EQ(order, (std::vector<std::string>{"first hello ", "second hello "}));

    // Even a request refused at once is answered in the next poll, not inside get().
    bool refused = false;
    client.get(quick("gopher://127.0.0.1/"), [&](const HttpResponse&) { refused = true; });
    EXPECT_FALSE(refused);
    EXPECT_EQ(client.pollCompletions(), 1);
    EXPECT_TRUE(refused);
}

TEST(HttpClient, CancelledAndOrphanedRequestsNeverCallBack) {
    LoopbackServer server;
    testing_support::LogCapture log;
    {
        HttpClient client;
        int calls = 0;
        auto countCall = [&](const HttpResponse&) { ++calls; };
        HttpRequest slow = quick(server.url("/hang"));
        slow.totalTimeout = 30s;  // only the cancel can end it in time
        auto hanging = client.get(slow, countCall);
        auto cancelled = client.get(quick(server.url("/ok")), countCall);
        auto owner = std::make_shared<int>(0);
        client.get(quick(server.url("/ok")), owner, countCall);
        bool liveOwnerCalled = false;
        auto liveOwner = std::make_shared<int>(0);
        client.get(quick(server.url("/ok")), liveOwner,
                   [&](const HttpResponse& r) { liveOwnerCalled = r.succeeded; });
        client.cancel(hanging);
        client.cancel(cancelled);
        client.cancel(12345);  // unknown: ignored
        owner.reset();         // the screen that asked is gone
        EXPECT_EQ(client.pendingCount(), 2u);

        // Until both answers are in: the orphan's is dropped without a call.
        int ran = 0;
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (client.pendingCount() > 0 && std::chrono::steady_clock::now() < deadline) {
            client.waitForCompletions(50ms);
            ran += client.pollCompletions();
        }
        EXPECT_EQ(client.pendingCount(), 0u);
        EXPECT_EQ(ran, 1);
        EXPECT_TRUE(liveOwnerCalled);
        EXPECT_EQ(calls, 0);

        // A client destroyed mid-request aborts it and calls nothing.
        client.get(slow, countCall);
    }
    EXPECT_EQ(log.count("/hang"), 0);  // cancelling is no failure
}
