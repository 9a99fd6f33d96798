/*
 * Adapts the HTTP client to the manager's transport signature, reducing each response to a success
 * flag and a body. The client is captured by reference and must outlive the returned function; the
 * timeouts are copied. The handler moves into the completion callback, which may run after this
 * call returns.
 */
#include "promo/HttpTransport.h"

QumoAdManager::Transport httpTransport(engine::HttpClient& client,
                                       std::chrono::milliseconds connectTimeout,
                                       std::chrono::milliseconds totalTimeout) {
    return [&client, connectTimeout, totalTimeout](
               const std::string& url, const std::vector<std::string>& headers, size_t maxBytes,
               QumoAdManager::ResponseHandler handler) {
        engine::HttpRequest request;
        request.url = url;
        request.headers = headers;
        request.maxBodyBytes = maxBytes;
        request.connectTimeout = connectTimeout;
        request.totalTimeout = totalTimeout;
        client.get(std::move(request),
                   [handler = std::move(handler)](const engine::HttpResponse& response) {
                       handler(QumoAdManager::Response{response.succeeded, response.body});
                   });
    };
}
