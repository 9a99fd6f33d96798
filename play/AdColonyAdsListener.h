#pragma once

// What the rewarded-video advert client reports to the screen that listens to it, on the
// drawing thread. Every operation does nothing unless overridden.
class AdColonyAdsListener {
  public:
    virtual ~AdColonyAdsListener() = default;

    virtual void onAdColonyAdAvailabilityChange(bool /*success*/, const char* /*zoneId*/,
                                                const char* /*message*/) {}
    // `points` as the advert network counts them.
    virtual void onAdColonyV4VCReward(bool /*success*/, const char* /*name*/, int /*points*/) {}
    virtual void onAdColonyAdStarted() {}
    virtual void onAdColonyAdAttemptFinished(bool /*adShown*/) {}
};
