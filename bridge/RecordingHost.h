#pragma once

#include <set>
#include <string>
#include <vector>

#include "bridge/HostActivity.h"
#include "bridge/IconAdModule.h"

// A host that has every method the game calls and records each call with its arguments.
// Tests leave methods out with unregisterMethod() and set the answers of the two queries.
class RecordingHost : public HostActivity {
  public:
    struct Call {
        std::string method;
        std::string signature;
        std::vector<HostArg> args;
        bool operator==(const Call&) const = default;
    };

    // Every host method of the bridge, by name and signature.
    static const std::vector<std::pair<std::string, std::string>>& allMethods();

    RecordingHost();

    std::vector<Call> calls;
    std::set<std::string> installedPackages;  // answers isInstalled
    bool networkConnected = true;             // answers isNetworkConnected

    // Calls of one method, in order.
    std::vector<Call> callsTo(const std::string& method) const;
    // Every text argument of the calls to one method.
    std::vector<std::string> textsPassedTo(const std::string& method) const;
};

// An icon module that records what the bridge asked of it.
class RecordingIconAdModule : public IconAdModule {
  public:
    void createLoader(const std::string& apiKey, const std::string& spotId) override;
    void createView(float x, float y) override;
    void startLoading() override;
    void setVisible(bool visible) override;

    std::vector<std::string> steps;
    std::string apiKey;
    std::string spotId;
    float x = 0;
    float y = 0;
    bool visible = true;
};
