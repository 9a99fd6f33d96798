#include "promo/HttpTransport.h"

QumoAdManager::Transport httpTransport(engine::HttpClient& client) {
    return [&client](const std::string& url, const std::vector<std::string>& headers,
                     size_t maxBytes, QumoAdManager::ResponseHandler handler) {
        engine::HttpRequest request;
        request.url = url;
        request.headers = headers;
        request.maxBodyBytes = maxBytes;
        request.connectTimeout = std::chrono::milliseconds(5'000);
        request.totalTimeout = std::chrono::milliseconds(15'000);
        client.get(std::move(request),
                   [handler = std::move(handler)](const engine::HttpResponse& response) {
                       handler(QumoAdManager::Response{response.succeeded, response.body});
                   });
    };
}
