/*
 * Shows a share request as a modal SDL message box and turns the pressed button into a
 * ShareAnswer. Through SharePresenterDialogs, an empty result becomes a false return and the
 * caller's callback is not run.
 */
#include "host/services/SdlSharePresenter.h"

#include <SDL.h>

#include "engine/base/Log.h"

namespace {

enum ButtonId { kShare = 1, kCancel = 2 };

}  // namespace

std::string SdlSharePresenter::messageFor(const ShareRequest& request) {
    std::string message = "Share to " + request.network + ":\n\n" + request.text;
    message += "\n\nPicture: ";
    message += request.picturePath.empty() ? "(none)" : request.picturePath;
    return message;
}

std::optional<ShareAnswer> SdlSharePresenter::present(const ShareRequest& request) {
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kCancel, "Cancel"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kShare, "Share"},
    };
    // SDL_MessageBoxData holds bare pointers, so title, message and buttons must stay alive and
    // unchanged until SDL_ShowMessageBox returns.
    std::string title = "Share to " + request.network;
    std::string message = messageFor(request);
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.window = parent_;
    data.title = title.c_str();
    data.message = message.c_str();
    data.numbuttons = SDL_arraysize(buttons);
    data.buttons = buttons;
    // -1 matches neither ButtonId, so a box closed without a button cannot read as kShare.
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) < 0) {
        engine::logWarning("share dialog could not be shown: %s", SDL_GetError());
        return std::nullopt;
    }
    // Closing the box without a button is a cancel.
    return pressed == kShare ? ShareAnswer::Complete : ShareAnswer::Cancel;
}
