/*
 * Carries reminders, links and shares from the C++ host code to browser APIs through inline
 * JavaScript. Reminders and links are handled within the call, and the caller gets a bool at once.
 * Shares take two steps: registerWebShare() installs handlers on the host, and a handler starts a
 * promise whose outcome arrives after it has returned. Only a completed share of a method that
 * reports completion comes back into C++, through sorvel_share_completed().
 */
#include "web/WebServices.h"

#include <emscripten/emscripten.h>

#include "bridge/NativeCodeLauncher.h"
#include "engine/base/Log.h"
#include "host/services/DesktopHost.h"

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
            // The constructor did not throw; whether the user sees the reminder is not known here.
            return 1;
        } catch (e) {
            // Some mobile browsers have the constructor but throw when a page calls it.
            return 0;
        }
    }, title.c_str(), text.c_str()) != 0;
    // clang-format on
}

bool WebLauncher::launch(const std::string& program, const std::vector<std::string>& args) {
    // Exactly one argument is accepted, since it becomes the address of the new tab.
    if (program != "xdg-open" || args.size() != 1) {
        engine::logWarning("web: cannot start %s in a browser", program.c_str());
        return false;
    }
    // clang-format off
    EM_ASM({ window.open(UTF8ToString($0), '_blank', 'noopener'); }, args[0].c_str());
    // clang-format on
    return true;
}

extern "C" {
// The browser's sheet answered a share that reports its completion. Promise callbacks run
// between frames, outside any host call, as the desktop's posted completions do.
EMSCRIPTEN_KEEPALIVE void sorvel_share_completed() {
    callbackShare();
}
}

void registerWebShare(DesktopHost& host) {
    // clang-format off
    const bool hasSheet = EM_ASM_INT(return typeof navigator.share === 'function' ? 1 : 0);
    // clang-format on
    if (!hasSheet) {
        return;
    }
    struct Method {
        const char* name;
        const char* signature;
        bool reportsCompletion;
    };
    // The flag becomes $1 below: openLineDialogCallback passes 1 and so reaches callbackShare(),
    // openLineDialog passes 0 and ends with the log line.
    const Method methods[] = {
        {"openTweetDialog", "(Ljava/lang/String;Ljava/lang/String;)V", false},
        {"openTweetDialogCallback", "(Ljava/lang/String;Ljava/lang/String;)V", true},
        {"openFacebookDialog", "(Ljava/lang/String;)V", false},
        {"openFacebookDialogCallback", "(Ljava/lang/String;)V", true},
        {"openLineDialog", "(Ljava/lang/String;)V", false},
        {"openLineDialogCallback", "(Ljava/lang/String;)V", true},
    };
    for (const Method& m : methods) {
        // Captures m by value because the handler outlives this function's local table; its
        // strings are literals, so the copied pointers stay valid.
        host.registerMethod(m.name, m.signature, [m](const std::vector<HostArg>& args) {
            // Null covers both an empty list and a first argument that is not a string.
            const auto* text = args.empty() ? nullptr : std::get_if<std::string>(&args[0]);
            if (!text) {
                engine::logWarning("host method %s: argument 1 missing or of the wrong kind",
                                   m.name);
                return false;
            }
            engine::logDebug("share: %s opens the browser's share sheet", m.name);
            // clang-format off
            EM_ASM({
                var report = $1;
                navigator.share({text: UTF8ToString($0)}).then(function () {
                    console.log('share: completed');
                    if (report) Module._sorvel_share_completed();
                }, function () {
                    // Any rejection lands here, and callbackShare() is not called.
                    console.log('share: cancelled');
                });
            }, text->c_str(), m.reportsCompletion ? 1 : 0);
            // clang-format on
            return false;
        });
    }
}
