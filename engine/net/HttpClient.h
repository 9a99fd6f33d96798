#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

struct HttpRequest {
    // Only http:// and https:// addresses are fetched, also across redirects.
    std::string url;
    // Whole header lines, "Name: value".
    std::vector<std::string> headers;
    // A longer body (counted as it arrives, after any content decoding) fails the request.
    size_t maxBodyBytes = 4 * 1024 * 1024;
    std::chrono::milliseconds connectTimeout{10'000};
    // For the whole request, redirects included.
    std::chrono::milliseconds totalTimeout{30'000};
    // Slower than this many bytes a second for lowSpeedTime fails the request.
    long lowSpeedBytesPerSecond = 16;
    std::chrono::seconds lowSpeedTime{10};
    int maxRedirects = 5;
};

struct HttpResponse {
    // The transfer completed with a 2xx status and a body within the cap.
    bool succeeded = false;
    // The last HTTP status received, 0 when no server answered.
    long statusCode = 0;
    // What arrived, at most maxBodyBytes (kept also for error statuses).
    std::string body;
    // Empty on success; otherwise why it failed, for logs.
    std::string error;
};

// Asynchronous GET requests over libcurl, run on a worker thread of the client's own (in the
// browser build: over the browser's own requests, with no thread at all). Every
// completion callback runs inside pollCompletions(), which the drawing thread calls once a
// frame, so a callback never runs during get() and never on another thread; callbacks run in
// the order their requests finished. Destroying the client aborts what is in flight and runs
// no further callbacks.
class HttpClient {
  public:
    using RequestId = uint64_t;
    using Callback = std::function<void(const HttpResponse&)>;

    // The process's client (the frame loop polls it).
    static HttpClient& shared();

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts a GET; the callback gets the response on a later pollCompletions(). A refused
    // address fails the same way, never at once.
    RequestId get(HttpRequest request, Callback callback);
    // The same, but the callback is dropped if `owner` has expired by the time it would run.
    RequestId get(HttpRequest request, std::weak_ptr<const void> owner, Callback callback);
    // The callback will not run; a transfer in flight is aborted. Unknown ids are ignored.
    void cancel(RequestId id);

    // Runs the callbacks of requests that have finished; returns how many ran. Requests that
    // finish while callbacks run (or that callbacks start) wait for the next call.
    int pollCompletions();
    // Blocks until a finished request waits for pollCompletions() or the time is up; true when
    // one waits. For shutdown and tests: the frame loop only polls.
    bool waitForCompletions(std::chrono::milliseconds timeout);
    // Requests started whose callbacks have not run yet (cancelled ones excluded).
    size_t pendingCount() const;

  private:
    struct Finished {
        RequestId id = 0;
        HttpResponse response;
    };
    // Runs the callbacks of `ready` whose requests still wait and whose owners are alive.
    int deliver(std::deque<Finished>& ready);

#ifdef __EMSCRIPTEN__
    struct Fetch;
    struct Waiting {
        Callback callback;
        std::weak_ptr<const void> owner;
        bool hasOwner = false;
        std::shared_ptr<Fetch> fetch;
    };

    RequestId submit(HttpRequest request, Waiting waiting);
    void finish(Fetch& fetch, HttpResponse response);
    void abortSlowTransfers();

    std::map<RequestId, Waiting> waiting_;
    std::deque<Finished> finished_;
    RequestId nextId_ = 1;
#else
    struct Transfer;
    struct Waiting {
        Callback callback;
        std::weak_ptr<const void> owner;
        bool hasOwner = false;
        std::shared_ptr<Transfer> transfer;
    };

    RequestId submit(HttpRequest request, Waiting waiting);
    void run();
    void finish(Transfer& transfer, int curlCode);

    // Drawing-thread side: callbacks by request.
    std::map<RequestId, Waiting> waiting_;
    RequestId nextId_ = 1;

    // Shared with the worker.
    mutable std::mutex mutex_;
    std::condition_variable finishedChanged_;
    std::deque<std::shared_ptr<Transfer> > incoming_;
    std::deque<Finished> finished_;
    bool stopping_ = false;

    void* multi_ = nullptr;  // CURLM*, used by the worker only after construction
    std::thread worker_;
#endif
};

}  // namespace engine
