// The libcurl backend; the browser build has its own (HttpClientFetch.cpp).
#ifndef __EMSCRIPTEN__
#include "engine/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>

#include "engine/base/Log.h"
#include "engine/runtime/Runtime.h"

namespace engine {

// One request on its way through the worker. It is shared between waiting_ on the drawing thread
// and the worker's lists, so it lives until both have let go. It also holds what libcurl only
// points to: the header list, the error buffer and the callbacks' user data must stay in place
// while the transfer runs.
struct HttpClient::Transfer {
    RequestId id = 0;
    HttpRequest request;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    bool tooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    // Set by cancel() on the drawing thread, read by the worker's progress callback.
    std::atomic<bool> cancelled{false};

    // libcurl calls these with the transfer as user data.
    static size_t write(char* data, size_t size, size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        size_t n = size * count;
        // A hostile server may send without end or announce no length: count what arrives.
        if (transfer->body.size() + n > transfer->request.maxBodyBytes) {
            // Returning 0 makes libcurl report a mere write error, so this flag is what lets
            // finish() name the real cause.
            transfer->tooLarge = true;
            return 0;  // aborts the transfer
        }
        transfer->body.append(data, n);
        return n;
    }
    // A nonzero return makes libcurl abort the transfer, which is how cancel() reaches one that is
    // busy.
    static int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Transfer*>(user)->cancelled.load() ? 1 : 0;
    }

    // The worker takes an easy handle out of the multi handle before it drops its reference, so
    // the handle is free to be cleaned up here, on whichever thread lets go last.
    ~Transfer() {
        if (headers) {
            curl_slist_free_all(headers);
        }
        if (easy) {
            curl_easy_cleanup(easy);
        }
    }
};

namespace {

constexpr long kMaxConnectionsPerHost = 4;

CURLM* asMulti(void* multi) {
    return static_cast<CURLM*>(multi);
}

bool hasWebScheme(const std::string& url) {
    auto startsWith = [&](const char* scheme) {
        size_t n = std::char_traits<char>::length(scheme);
        if (url.size() < n) {
            return false;
        }
        for (size_t i = 0; i < n; ++i) {
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) {
                return false;
            }
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

}  // namespace

HttpClient& HttpClient::shared() {
    auto& client = Runtime::current().http();
    if (!client) {
        client = std::make_unique<HttpClient>();
    }
    return *client;
}

HttpClient::HttpClient() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    if (!multi_) {
        logError("http: libcurl cannot start; every request will fail");
        return;
    }
    // Polite to one server (and to small test servers with short accept queues); transfers
    // beyond this wait for a free connection.
    curl_multi_setopt(asMulti(multi_), CURLMOPT_MAX_HOST_CONNECTIONS, kMaxConnectionsPerHost);
    // Started last, because run() reads multi_ at once. Without a multi handle there is no worker,
    // and submit() refuses each request.
    worker_ = std::thread([this] { run(); });
}

// The order matters: the flag is set under the lock, the wake-up ends the worker's poll, and only
// after the join may the multi handle be freed, since run() uses it to its last step.
HttpClient::~HttpClient() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (multi_) {
        curl_multi_wakeup(asMulti(multi_));
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    if (multi_) {
        curl_multi_cleanup(asMulti(multi_));
    }
}

HttpClient::RequestId HttpClient::get(HttpRequest request, Callback callback) {
    Waiting waiting;
    waiting.callback = std::move(callback);
    return submit(std::move(request), std::move(waiting));
}

HttpClient::RequestId HttpClient::get(HttpRequest request, std::weak_ptr<const void> owner,
                                      Callback callback) {
    Waiting waiting;
    waiting.callback = std::move(callback);
    waiting.owner = std::move(owner);
    // Tells an owner that has expired from no owner at all: the weak pointer counts as expired in
    // both cases, and deliver() drops the callback only in the first.
    waiting.hasOwner = true;
    return submit(std::move(request), std::move(waiting));
}

// Registers the request on the calling thread, then hands it to the worker or queues a refusal.
// waiting_ has no lock, so this, cancel() and pollCompletions() must stay on the drawing thread.
HttpClient::RequestId HttpClient::submit(HttpRequest request, Waiting waiting) {
    RequestId id = nextId_++;
    auto transfer = std::make_shared<Transfer>();
    transfer->id = id;
    transfer->request = std::move(request);
    waiting.transfer = transfer;
    waiting_[id] = std::move(waiting);

    std::string refusal;
    if (!hasWebScheme(transfer->request.url)) {
        refusal = "only http and https addresses are fetched";
    } else if (!multi_) {
        refusal = "libcurl is unavailable";
    }
    std::lock_guard lock(mutex_);
    if (!refusal.empty()) {
        logWarning("http GET %s refused: %s", transfer->request.url.c_str(), refusal.c_str());
        Finished done;
        done.id = id;
        done.response.error = refusal;
        finished_.push_back(std::move(done));
        finishedChanged_.notify_all();
        return id;
    }
    incoming_.push_back(std::move(transfer));
    // The worker may be asleep in curl_multi_poll() for up to a second; this makes it look at
    // incoming_ now.
    curl_multi_wakeup(asMulti(multi_));
    return id;
}

void HttpClient::cancel(RequestId id) {
    auto it = waiting_.find(id);
    if (it == waiting_.end()) {
        return;
    }
    // The worker holds its own reference, so the flag outlives the erase below. With the entry
    // gone, deliver() also skips a response that is already queued.
    it->second.transfer->cancelled = true;
    waiting_.erase(it);
    if (multi_) {
        curl_multi_wakeup(asMulti(multi_));  // an idle transfer is dropped now, not at its timeout
    }
}

int HttpClient::pollCompletions() {
    std::deque<Finished> ready;
    {
        std::lock_guard lock(mutex_);
        // Swapped out so that callbacks run without the lock: a callback that calls get() takes
        // mutex_ again, which would deadlock.
        ready.swap(finished_);
    }
    return deliver(ready);
}

bool HttpClient::waitForCompletions(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return finishedChanged_.wait_for(lock, timeout, [&] { return !finished_.empty(); });
}

size_t HttpClient::pendingCount() const {
    return waiting_.size();
}

// The worker's loop: take new transfers, drop cancelled ones, let libcurl move data, report what
// is done, then sleep. Easy handles are set up and driven only here, and active holds those added
// to the multi handle.
void HttpClient::run() {
    CURLM* multi = asMulti(multi_);
    std::vector<std::shared_ptr<Transfer>> active;
    for (;;) {
        std::deque<std::shared_ptr<Transfer>> fresh;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                break;
            }
            fresh.swap(incoming_);
        }
        for (auto& transfer : fresh) {
            if (transfer->cancelled) {
                continue;  // nobody waits for it
            }
            const HttpRequest& r = transfer->request;
            transfer->easy = curl_easy_init();
            CURL* easy = transfer->easy;
            if (!easy) {
                finish(*transfer, CURLE_OUT_OF_MEMORY);
                continue;
            }
            for (const auto& header : r.headers) {
                transfer->headers = curl_slist_append(transfer->headers, header.c_str());
            }
            curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
            // hasWebScheme() sees only the first address; this holds redirects to the same two
            // schemes.
            curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(r.maxRedirects));
            curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                             static_cast<long>(r.connectTimeout.count()));
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(r.totalTimeout.count()));
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, r.lowSpeedBytesPerSecond);
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                             static_cast<long>(r.lowSpeedTime.count()));
            // Refuses an announced length at once; unannounced ones are counted in write().
            curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                             static_cast<curl_off_t>(r.maxBodyBytes));
            curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
            // Keeps libcurl from using signals for its timeouts, which does not go well with
            // several threads.
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::write);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
            curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::progress);
            curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());
            curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
            curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
            if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
                finish(*transfer, CURLE_FAILED_INIT);
                continue;
            }
            active.push_back(transfer);
        }

        for (auto it = active.begin(); it != active.end();) {
            if ((*it)->cancelled) {
                // Removal from the multi handle comes first, since dropping the reference below
                // may destroy the easy handle.
                curl_multi_remove_handle(multi, (*it)->easy);
                it = active.erase(it);
            } else {
                ++it;
            }
        }

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            // Copied now, because removing the handle below makes the message invalid.
            CURL* easy = message->easy_handle;
            CURLcode code = message->data.result;
            auto it = std::find_if(active.begin(), active.end(),
                                   [&](const auto& t) { return t->easy == easy; });
            curl_multi_remove_handle(multi, easy);
            if (it != active.end()) {
                finish(**it, code);
                active.erase(it);
            }
        }
        // Wakes for network activity, for curl's own timers, or for curl_multi_wakeup().
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // On stopping, the handles leave the multi handle before the transfers are destroyed, and
    // nothing is reported.
    for (auto& transfer : active) {
        curl_multi_remove_handle(multi, transfer->easy);
    }
}

// Turns the outcome into a response and queues it for the drawing thread. A cancelled transfer can
// still get here; deliver() then finds no entry for it and skips it.
void HttpClient::finish(Transfer& transfer, int curlCode) {
    auto code = static_cast<CURLcode>(curlCode);
    const HttpRequest& r = transfer.request;
    Finished done;
    done.id = transfer.id;
    HttpResponse& response = done.response;
    // Null when curl_easy_init() failed; the status then stays 0.
    if (transfer.easy) {
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &response.statusCode);
    }
    // Tested first, because after write() stopped the transfer the code alone would read as a
    // write error.
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        response.error = "body larger than " + std::to_string(r.maxBodyBytes) + " bytes";
    } else if (code != CURLE_OK) {
        response.error = transfer.errorBuffer[0] ? transfer.errorBuffer : curl_easy_strerror(code);
    } else if (response.statusCode < 200 || response.statusCode > 299) {
        response.error = "HTTP status " + std::to_string(response.statusCode);
    }
    response.succeeded = response.error.empty();
    // A 404 that arrived whole fails but keeps its page; a transfer that broke off loses its
    // partial body.
    if (response.succeeded || (code == CURLE_OK && !transfer.tooLarge)) {
        response.body = std::move(transfer.body);
    }
    if (!response.succeeded && !transfer.cancelled) {
        logWarning("http GET %s failed: %s", r.url.c_str(), response.error.c_str());
    }
    std::lock_guard lock(mutex_);
    finished_.push_back(std::move(done));
    finishedChanged_.notify_all();
}

}  // namespace engine
#endif  // __EMSCRIPTEN__
