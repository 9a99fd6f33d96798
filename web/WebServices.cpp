#include "web/WebServices.h"

#include <emscripten/emscripten.h>

#include "engine/base/Log.h"

// EM_ASM's JavaScript names its arguments $0, $1, ...
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"
#pragma clang diagnostic ignored "-Wgnu-zero-variadic-macro-arguments"

bool WebNotifier::notify(const std::string& title, const std::string& text) {
    // clang-format off
    return EM_ASM_INT({
        if (typeof Notification === 'undefined' || Notification.permission !== 'granted') {
            return 0;
        }
        try {
            new Notification(UTF8ToString($0), {body: UTF8ToString($1)});
            return 1;
        } catch (e) {
            return 0;
        }
    }, title.c_str(), text.c_str()) != 0;
    // clang-format on
}

bool WebLauncher::launch(const std::string& program, const std::vector<std::string>& args) {
    if (program != "xdg-open" || args.size() != 1) {
        engine::logWarning("web: cannot start %s in a browser", program.c_str());
        return false;
    }
    // clang-format off
    EM_ASM({ window.open(UTF8ToString($0), '_blank', 'noopener'); }, args[0].c_str());
    // clang-format on
    return true;
}

std::optional<ShareAnswer> WebSharePresenter::present(const ShareRequest& request) {
    // clang-format off
    EM_ASM({
        if (navigator.share) {
            navigator.share({text: UTF8ToString($0)}).then(
                function() { console.log('share: completed'); },
                function() { console.log('share: cancelled'); });
        }
    }, request.text.c_str());
    // clang-format on
    return std::nullopt;
}
