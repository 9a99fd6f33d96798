#pragma once

#include <chrono>

#include "engine/net/HttpClient.h"
#include "promo/QumoAdManager.h"

// The promotion manager's requests over the runtime's HTTP client: short timeouts, so that an
// unreachable server only costs a log line.
QumoAdManager::Transport httpTransport(
    engine::HttpClient& client, std::chrono::milliseconds connectTimeout = std::chrono::seconds(5),
    std::chrono::milliseconds totalTimeout = std::chrono::seconds(15));
