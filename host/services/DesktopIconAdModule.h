#pragma once

#include <memory>
#include <string>

#include "bridge/IconAdModule.h"
#include "host/services/AdvertState.h"

// The icon advert module on the desktop: logs what the bridge asks and keeps the icon view's
// place and visibility in the shared advert state.
class DesktopIconAdModule final : public IconAdModule {
  public:
    // `state` is shared with the host that created the module.
    explicit DesktopIconAdModule(std::shared_ptr<AdvertState> state);

    void createLoader(const std::string& apiKey, const std::string& spotId) override;
    void createView(float x, float y) override;
    void startLoading() override;
    void setVisible(bool visible) override;

  private:
    std::shared_ptr<AdvertState> state_;
};
