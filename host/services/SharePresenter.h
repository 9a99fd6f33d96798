#pragma once

#include <optional>
#include <string>

// How a share dialog was answered.
enum class ShareAnswer { Complete, Cancel };

// What a share dialog shows.
struct ShareRequest {
    std::string network;      // "Twitter", "Facebook" or "LINE"
    std::string text;         // the text as the game passed it
    std::string picturePath;  // full path of the picture; empty when none is shared
};

// Puts a share dialog in front of the player and waits for the answer.
class SharePresenter {
  public:
    virtual ~SharePresenter() = default;
    // The player's answer, or nothing when no dialog could be shown.
    virtual std::optional<ShareAnswer> present(const ShareRequest& request) = 0;
};
