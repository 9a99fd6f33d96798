/*
 * Stands in for the host and the icon module by writing down what the bridge asks of them. The
 * constructor registers one recording handler for each entry of the method table, and a handler
 * stores the call in `calls` before it answers. The two search methods read that list afterwards,
 * one built on the other. The icon module keeps its own list of steps beside the latest values it
 * was given.
 */
#include "bridge/RecordingHost.h"

const std::vector<std::pair<std::string, std::string>>& RecordingHost::allMethods() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. Signatures use the JNI form: "(Ljava/lang/String;II)V" takes a string and two
    // ints and returns nothing, and a final Z means a boolean result.
    static const std::vector<std::pair<std::string, std::string>> methods = {
        {"showLocalNotification", "(Ljava/lang/String;II)V"},
        {"cancelLocalNotification", "(I)V"},
        {"showReview", "(Ljava/lang/String;)V"},
        {"CCGATrackerSendView", "(Ljava/lang/String;)V"},
        {"openUrl", "(Ljava/lang/String;)V"},
        {"isInstalled", "(Ljava/lang/String;)Z"},
        {"isNetworkConnected", "()Z"},
        {"showAdmobInterstitial", "()V"},
        {"showEndAd", "()V"},
        {"showGoodAd", "()V"},
        {"initFooterAdMob", "()V"},
        {"showAdmobBanner", "()V"},
        {"hideAdmobBanner", "()V"},
        {"showHeaderBanner", "()V"},
        {"hideHeaderBanner", "()V"},
        {"openTweetDialog", "(Ljava/lang/String;Ljava/lang/String;)V"},
        {"openTweetDialogCallback", "(Ljava/lang/String;Ljava/lang/String;)V"},
        {"openFacebookDialog", "(Ljava/lang/String;)V"},
        {"openFacebookDialogCallback", "(Ljava/lang/String;)V"},
        {"openLineDialog", "(Ljava/lang/String;)V"},
        {"openLineDialogCallback", "(Ljava/lang/String;)V"},
    };
    return methods;
}

RecordingHost::RecordingHost() {
    for (const auto& [name, signature] : allMethods()) {
        // The handler holds `this`, so it must not run after this object is destroyed.
        registerMethod(
            name, signature,
            [this, name = name, signature = signature](const std::vector<HostArg>& args) {
                calls.push_back({name, signature, args});
                if (name == "isInstalled" && !args.empty()) {
                    const auto* id = std::get_if<std::string>(&args[0]);
                    // An argument that is not text answers false, like an unknown package.
                    return id && installedPackages.count(*id) > 0;
                }
                if (name == "isNetworkConnected") {
                    return networkConnected;
                }
                return false;
            });
    }
}

std::vector<RecordingHost::Call> RecordingHost::callsTo(const std::string& method) const {
    std::vector<Call> found;
    for (const auto& call : calls) {
        if (call.method == method) {
            found.push_back(call);
        }
    }
    return found;
}

std::vector<std::string> RecordingHost::textsPassedTo(const std::string& method) const {
    std::vector<std::string> texts;
    // Arguments of other types are skipped, so a call with a text and two ints adds one entry.
    for (const auto& call : callsTo(method)) {
        for (const auto& arg : call.args) {
            if (const auto* text = std::get_if<std::string>(&arg)) {
                texts.push_back(*text);
            }
        }
    }
    return texts;
}

void RecordingIconAdModule::createLoader(const std::string& key, const std::string& spot) {
    steps.push_back("createLoader");
    apiKey = key;
    spotId = spot;
}

void RecordingIconAdModule::createView(float px, float py) {
    steps.push_back("createView");
    x = px;
    y = py;
}

void RecordingIconAdModule::startLoading() {
    steps.push_back("startLoading");
}

void RecordingIconAdModule::setVisible(bool v) {
    // The step name follows the argument, so the list keeps the order of shows and hides while
    // `visible` holds only the last.
    steps.push_back(v ? "show" : "hide");
    visible = v;
}
