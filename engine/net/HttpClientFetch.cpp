// The browser backend: each GET is one of the browser's own requests (emscripten_fetch), so
// no thread is needed. The browser calls back between frames on the one thread; the responses
// wait in a queue for pollCompletions(), as with the libcurl backend.
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <cctype>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/net/HttpClient.h"

// EM_ASM's JavaScript names its arguments $0, $1, ...
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"

namespace engine {

// State of one request, owned by its entry in waiting_. The browser's handlers get a raw pointer
// to it, so it must stay there until they have run or been dropped. A null handle means that no
// browser request is open: refused, finished or aborted.
struct HttpClient::Fetch {
    HttpClient* client = nullptr;
    RequestId id = 0;
    HttpRequest request;
    emscripten_fetch_t* handle = nullptr;
    std::vector<std::string> headerText;      // names and values, in pairs
    std::vector<const char*> headerPointers;  // into headerText, null-terminated
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point windowStart;  // of the current low-speed window
    uint64_t windowBytes = 0;                           // bytes loaded when it started
    uint64_t loaded = 0;
    bool answered = false;  // the server's status line has arrived
};

namespace {

using SteadyClock = std::chrono::steady_clock;

bool hasWebScheme(const std::string& url) {
    auto startsWith = [&](const char* scheme) {
        const size_t n = std::strlen(scheme);
        if (url.size() < n) {
            return false;
        }
        for (size_t i = 0; i < n; ++i) {
            // The cast keeps bytes above 127 from reaching tolower() as negative numbers, which is
            // undefined.
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) {
                return false;
            }
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

std::string trimmed(const std::string& text) {
    size_t from = 0;
    size_t to = text.size();
    while (from < to && std::isspace(static_cast<unsigned char>(text[from]))) {
        ++from;
    }
    while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1]))) {
        --to;
    }
    return text.substr(from, to - from);
}

// Stops the browser's request for good: its handlers are dropped first, so that nothing of
// ours is called back after the handle is freed (closing alone leaves the request running).
void abortHandle(emscripten_fetch_t* handle) {
    if (!handle) {
        return;
    }
    // clang-format off
    EM_ASM({
        var xhr = Fetch.xhrs[$0 - 1];
        if (xhr) {
            xhr.onload = xhr.onerror = xhr.ontimeout = xhr.onprogress = null;
            // abort() can itself fire this event, so it is cleared before the call.
            xhr.onreadystatechange = null;
            xhr.abort();
        }
    }, handle->id);
    // clang-format on
    handle->__attributes.onerror = nullptr;
    handle->__attributes.onsuccess = nullptr;
    handle->__attributes.onprogress = nullptr;
    handle->__attributes.onreadystatechange = nullptr;
    // Closing a request still in progress calls its error handler, hence the clearing above. The
    // handle is freed here, so callers set their own pointer to null.
    emscripten_fetch_close(handle);
}

}  // namespace

HttpClient& HttpClient::shared() {
    static HttpClient client;
    return client;
}

HttpClient::HttpClient() = default;

// The handlers reach this client through a plain pointer, so open requests must be stopped before
// it goes. Callbacks still waiting are destroyed with waiting_ and do not run.
HttpClient::~HttpClient() {
    for (auto& [id, waiting] : waiting_) {
        if (waiting.fetch) {
            abortHandle(waiting.fetch->handle);
            waiting.fetch->handle = nullptr;
        }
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
    waiting.hasOwner = true;
    return submit(std::move(request), std::move(waiting));
}

// Registers the request, then either queues a refusal or starts a browser request with four
// handlers. Each outcome ends in finished_, so the callback never runs from here.
HttpClient::RequestId HttpClient::submit(HttpRequest request, Waiting waiting) {
    const RequestId id = nextId_++;
    auto fetch = std::make_shared<Fetch>();
    fetch->client = this;
    fetch->id = id;
    fetch->request = std::move(request);
    waiting.fetch = fetch;
    waiting_[id] = std::move(waiting);

    if (!hasWebScheme(fetch->request.url)) {
        const std::string refusal = "only http and https addresses are fetched";
        logWarning("http GET %s refused: %s", fetch->request.url.c_str(), refusal.c_str());
        Finished done;
        done.id = id;
        done.response.error = refusal;
        finished_.push_back(std::move(done));
        return id;
    }

    for (const std::string& line : fetch->request.headers) {
        const size_t colon = line.find(':');
        // A line with no colon cannot be split into a name and a value and is left out. "Accept:
        // text/plain" gives the pair Accept and text/plain; only the first colon splits, so a
        // value may hold more of them.
        if (colon == std::string::npos) {
            continue;
        }
        fetch->headerText.push_back(trimmed(line.substr(0, colon)));
        fetch->headerText.push_back(trimmed(line.substr(colon + 1)));
    }
    // A second loop, because push_back() can move the strings of headerText and leave earlier
    // c_str() pointers dangling. From here on headerText must not change.
    for (const std::string& text : fetch->headerText) {
        fetch->headerPointers.push_back(text.c_str());
    }
    fetch->headerPointers.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned long>(fetch->request.totalTimeout.count());
    attr.requestHeaders = fetch->headerPointers.data();
    // A raw pointer, valid while the entry is in waiting_: finish() leaves the entry there, and
    // cancel() and the destructor stop the request first.
    attr.userData = fetch.get();
    attr.onsuccess = [](emscripten_fetch_t* handle) {
        Fetch& f = *static_cast<Fetch*>(handle->userData);
        HttpResponse response;
        response.statusCode = handle->status;
        if (handle->numBytes > f.request.maxBodyBytes) {
            response.error =
                "body larger than " + std::to_string(f.request.maxBodyBytes) + " bytes";
        } else {
            // Copied before the close below, which frees the data.
            response.body.assign(handle->data, static_cast<size_t>(handle->numBytes));
            response.succeeded = true;
        }
        // Cleared so that a later cancel(), or the destructor, does not close the handle again.
        f.handle = nullptr;
        emscripten_fetch_close(handle);
        f.client->finish(f, std::move(response));
    };
    attr.onerror = [](emscripten_fetch_t* handle) {
        Fetch& f = *static_cast<Fetch*>(handle->userData);
        HttpResponse response;
        response.statusCode = handle->status;
        if (handle->status == 0) {
            // A refused connection, a failed look-up and a cross-origin answer without CORS
            // headers all look the same from inside the page.
            const bool late = SteadyClock::now() - f.started >= f.request.totalTimeout;
            // The browser gives no reason, so the time since the start decides: with the default
            // of 30 s, a failure at 30.1 s reads as a timeout and one at 2 s as no answer.
            response.error =
                late ? "timed out after " + std::to_string(f.request.totalTimeout.count()) + " ms"
                     : "no answer (network error, or refused by CORS)";
        } else {
            response.error = "HTTP status " + std::to_string(handle->status);
            // An error page is kept when it fits the cap; a larger one is dropped, and the error
            // remains the status.
            if (handle->data && handle->numBytes <= f.request.maxBodyBytes) {
                response.body.assign(handle->data, static_cast<size_t>(handle->numBytes));
            }
        }
        f.handle = nullptr;
        emscripten_fetch_close(handle);
        f.client->finish(f, std::move(response));
    };
    attr.onprogress = [](emscripten_fetch_t* handle) {
        Fetch& f = *static_cast<Fetch*>(handle->userData);
        f.answered = true;
        // dataOffset is where the current piece begins, so adding its length gives the total so
        // far, from which abortSlowTransfers() works out the speed.
        f.loaded = handle->dataOffset + handle->numBytes;
        // A hostile server may send without end or announce no length: count what arrives.
        if (handle->totalBytes > f.request.maxBodyBytes || f.loaded > f.request.maxBodyBytes) {
            HttpResponse response;
            // Read now, as abortHandle() frees the handle.
            response.statusCode = handle->status;
            abortHandle(handle);
            f.handle = nullptr;
            response.error =
                "body larger than " + std::to_string(f.request.maxBodyBytes) + " bytes";
            f.client->finish(f, std::move(response));
        }
    };
    attr.onreadystatechange = [](emscripten_fetch_t* handle) {
        // State 2 means that the headers have arrived, which ends the connection time limit even
        // if no body follows yet.
        if (handle->readyState >= 2) {
            static_cast<Fetch*>(handle->userData)->answered = true;
        }
    };
    fetch->started = SteadyClock::now();
    fetch->windowStart = fetch->started;
    fetch->handle = emscripten_fetch(&attr, fetch->request.url.c_str());
    if (!fetch->handle) {
        HttpResponse response;
        response.error = "the browser refused the request";
        finish(*fetch, std::move(response));
    }
    return id;
}

// Only queues: the entry in waiting_ stays until deliver() takes it out, so the handlers'
// reference to the Fetch holds, and abortSlowTransfers() may call this while it walks waiting_.
void HttpClient::finish(Fetch& fetch, HttpResponse response) {
    if (!response.succeeded) {
        logWarning("http GET %s failed: %s", fetch.request.url.c_str(), response.error.c_str());
    }
    Finished done;
    done.id = fetch.id;
    done.response = std::move(response);
    finished_.push_back(std::move(done));
}

void HttpClient::cancel(RequestId id) {
    auto it = waiting_.find(id);
    if (it == waiting_.end()) {
        return;
    }
    // The request is stopped before the entry goes, because its handlers would otherwise use a
    // destroyed Fetch. For one already finished the handle is null, and losing the entry makes
    // deliver() skip its queued response.
    if (it->second.fetch) {
        abortHandle(it->second.fetch->handle);
        it->second.fetch->handle = nullptr;
    }
    waiting_.erase(it);
}

// The browser has a timeout for the whole request only: the connection time and the lowest
// speed are watched here, once a frame.
void HttpClient::abortSlowTransfers() {
    const auto now = SteadyClock::now();
    for (auto& [id, waiting] : waiting_) {
        Fetch* f = waiting.fetch.get();
        if (!f || !f->handle) {
            continue;
        }
        std::string why;
        if (!f->answered && now - f->started >= f->request.connectTimeout) {
            why = "no answer within " + std::to_string(f->request.connectTimeout.count()) + " ms";
        } else if (now - f->windowStart >= f->request.lowSpeedTime) {
            // The average is taken over the time that really passed, at least lowSpeedTime. With
            // the defaults, 150 bytes in 10 s make 15 a second and fail; 160 make 16 and pass.
            const double seconds = std::chrono::duration<double>(now - f->windowStart).count();
            const double speed = static_cast<double>(f->loaded - f->windowBytes) / seconds;
            if (speed < static_cast<double>(f->request.lowSpeedBytesPerSecond)) {
                why = "slower than " + std::to_string(f->request.lowSpeedBytesPerSecond) +
                      " bytes a second for " + std::to_string(f->request.lowSpeedTime.count()) +
                      " s";
            }
            // A new window starts after each check, passed or not, so a fast start does not hide a
            // later stall.
            f->windowStart = now;
            f->windowBytes = f->loaded;
        }
        if (!why.empty()) {
            abortHandle(f->handle);
            f->handle = nullptr;
            HttpResponse response;
            response.error = why;
            finish(*f, std::move(response));
        }
    }
}

int HttpClient::pollCompletions() {
    // Comes before the swap, so that a request failed here is delivered in this same call.
    abortSlowTransfers();
    std::deque<Finished> ready;
    ready.swap(finished_);
    return deliver(ready);
}

// The page cannot block: answers arrive only between frames.
bool HttpClient::waitForCompletions(std::chrono::milliseconds) {
    // The time limit is ignored; a loop around this call that does not return to the browser would
    // not see a new answer arrive.
    return !finished_.empty();
}

size_t HttpClient::pendingCount() const {
    return waiting_.size();
}

}  // namespace engine
#endif  // __EMSCRIPTEN__
