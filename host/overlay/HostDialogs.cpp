/*
 * Turns each request into a SheetContent for the single HostSheet and passes the player's yes or
 * no back through the caller's callback.
 */
#include "host/overlay/HostDialogs.h"

#include <utility>

#include "host/overlay/ShareLinks.h"

SheetContent HostDialogs::shareContent(const ShareRequest& request) {
    const ShareLinks::Parts parts = ShareLinks::split(request.text);
    SheetContent content;
    content.title = request.network;
    // A Facebook share carries the link alone: it is what the sheet shows.
    content.body = parts.words.empty() ? parts.link : parts.words;
    // With no words the link has already become the body, so the note stays empty and the link is
    // not shown twice.
    content.note = parts.words.empty() ? std::string() : parts.link;
    content.picturePath = request.picturePath;
    content.confirm = kShare;
    content.cancel = kCancel;
    return content;
}

bool HostDialogs::presentShare(const ShareRequest& request, ShareAnswered answered) {
    sheet_.show(shareContent(request), [answered = std::move(answered)](bool confirmed) {
        // The sheet sees only this wrapper, which is never empty, so an empty callback has to be
        // caught here.
        if (answered) {
            answered(confirmed ? ShareAnswer::Complete : ShareAnswer::Cancel);
        }
    });
    return true;
}

bool HostDialogs::presentExit(ExitAnswered answered) {
    SheetContent content;
    content.body = kQuitQuestion;
    content.centred = true;
    content.confirm = kQuit;
    content.cancel = kCancel;
    sheet_.show(content, std::move(answered));
    return true;
}
