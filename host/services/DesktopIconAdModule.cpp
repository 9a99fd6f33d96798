/*
 * Each call is logged at debug level and then written into the icon part of the advert state
 * shared with the host, so readers of that state see the change at once; no advert is fetched
 * here.
 */
#include "host/services/DesktopIconAdModule.h"

#include <utility>

#include "engine/base/Log.h"

DesktopIconAdModule::DesktopIconAdModule(std::shared_ptr<AdvertState> state)
    : state_(std::move(state)) {}

// The log line names the spot but leaves out the API key.
void DesktopIconAdModule::createLoader(const std::string& apiKey, const std::string& spotId) {
    engine::logDebug("icon advert: loader for spot %s", spotId.c_str());
    state_->icon.apiKey = apiKey;
    state_->icon.spotId = spotId;
}

void DesktopIconAdModule::createView(float x, float y) {
    engine::logDebug("icon advert: view at (%g, %g)", x, y);
    state_->icon.created = true;
    state_->icon.x = x;
    state_->icon.y = y;
}

void DesktopIconAdModule::startLoading() {
    engine::logDebug("icon advert: loading");
    state_->icon.loading = true;
}

void DesktopIconAdModule::setVisible(bool visible) {
    engine::logDebug("icon advert: %s", visible ? "shown" : "hidden");
    state_->icon.visible = visible;
}
