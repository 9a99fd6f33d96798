// Delivery of finished requests, the same on the desktop and in the browser.
#include <utility>

#include "engine/net/HttpClient.h"

namespace engine {

int HttpClient::deliver(std::deque<Finished>& ready) {
    int ran = 0;
    for (auto& done : ready) {
        auto it = waiting_.find(done.id);
        if (it == waiting_.end()) {
            continue;  // cancelled
        }
        Waiting waiting = std::move(it->second);
        waiting_.erase(it);
        if (waiting.hasOwner && waiting.owner.expired()) {
            continue;
        }
        if (waiting.callback) {
            waiting.callback(done.response);
            ++ran;
        }
    }
    return ran;
}

}  // namespace engine
