#pragma once

#include <string>

// The advert network's icon module, driven by the bridge directly (not through the host).
class IconAdModule {
  public:
    virtual ~IconAdModule() = default;
    // Creates the loader for an API key and a spot id.
    virtual void createLoader(const std::string& apiKey, const std::string& spotId) = 0;
    // Creates the icon view at a point of the window (points, origin bottom left).
    virtual void createView(float x, float y) = 0;
    virtual void startLoading() = 0;
    virtual void setVisible(bool visible) = 0;
};
