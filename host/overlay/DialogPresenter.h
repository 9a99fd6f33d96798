#pragma once

#include <functional>
#include <string>

// How a share dialog was answered.
enum class ShareAnswer { Complete, Cancel };

// What a share dialog shows.
struct ShareRequest {
    std::string network;      // "Twitter", "Facebook" or "LINE"
    std::string text;         // the text as the game passed it
    std::string picturePath;  // full path of the picture; empty when none is shared
};

// The host's own dialogs in front of the game: the share sheet and the exit confirmation.
// One is open at a time; showing one answers the open one as cancelled first. Answers come
// back on the drawing thread, from the player's tap or from answer().
class DialogPresenter {
  public:
    using ShareAnswered = std::function<void(ShareAnswer)>;
    using ExitAnswered = std::function<void(bool quit)>;

    virtual ~DialogPresenter() = default;
    // False when no dialog can be shown (the caller answers for the player).
    virtual bool presentShare(const ShareRequest& request, ShareAnswered answered) = 0;
    virtual bool presentExit(ExitAnswered answered) = 0;
    // Answers the open dialog as its buttons would: `confirm` is 分享 or 退出, else 取消.
    // False when none is open.
    virtual bool answer(bool confirm) = 0;
    virtual bool open() const = 0;
};
