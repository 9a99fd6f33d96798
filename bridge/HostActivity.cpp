/*
 * Keeps host methods in a map keyed by name and signature together, so one name can carry several
 * signatures.
 */
#include "bridge/HostActivity.h"

void HostActivity::registerMethod(const std::string& name, const std::string& signature,
                                  Method method) {
    methods_[{name, signature}] = std::move(method);
}

void HostActivity::unregisterMethod(const std::string& name, const std::string& signature) {
    methods_.erase({name, signature});
}

const HostActivity::Method* HostActivity::findStaticMethod(const std::string& name,
                                                           const std::string& signature) const {
    auto it = methods_.find({name, signature});
    // The pointer aims into the map and dies with its entry.
    return it == methods_.end() ? nullptr : &it->second;
}
