#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "promo/QumoAd.h"

// Fetches the promotion information once per launch, drops adverts of installed apps,
// caches their pictures in the writable folder and answers the screens' questions.
class QumoAdManager {
  public:
    struct Response {
        bool ok = false;   // the request succeeded with a 2xx status
        std::string body;  // at most the cap the request asked for
    };
    using ResponseHandler = std::function<void(const Response&)>;
    // Sends a GET with the given headers, delivering the response on the drawing thread
    // later; bodies longer than maxBytes fail.
    using Transport =
        std::function<void(const std::string& url, const std::vector<std::string>& headers,
                           size_t maxBytes, ResponseHandler handler)>;

    // Largest information file and largest picture accepted.
    static constexpr size_t kMaxInfoBytes = 256 * 1024;
    static constexpr size_t kMaxPictureBytes = 2 * 1024 * 1024;
    // Pictures live in this folder inside the writable folder.
    static constexpr const char* kCacheFolder = "qumoad/";

    // The runtime's one manager, made on first use and ended with the runtime.
    static QumoAdManager& getInstance();
    // A fresh, empty manager (tests).
    QumoAdManager() = default;

    // How requests are sent; without one, requests fail at once (logged). Responses to
    // requests sent through an earlier transport are dropped.
    void setTransport(Transport transport);
    // The information endpoint; empty: the build setting.
    void setInfoUrl(std::string url) { infoUrl_ = std::move(url); }

    void requestInfo();
    bool checkQumoAd();
    QumoAd getQumoAd() const;
    bool checkQumoAd2();
    QumoAd getQumoAd2() const;
    bool inReview() const { return false; }
    bool checkQumoPopup();
    PromoPopup getQumoPopup() const { return popup_; }

    // Steps of the response handling.
    void handleInfoResponse(const Response& response);
    void removeInstalled();
    void removeInstalled2();
    void cachingQumoAdImg();
    void cachingQumoAdImg2();
    // The text after the last '/', or the whole text without one.
    static std::string getFileName(const std::string& address);
    static bool isInstalled(const QumoAd& ad);
    // Whether a picture file name may be cached: letters, digits, '.', '-', '_', not starting
    // with '.', ending in .png, .jpg or .jpeg.
    static bool isCacheableName(const std::string& name);

    const std::vector<QumoAd>& ads() const { return ads_; }
    const std::vector<QumoAd>& ads2() const { return ads2_; }

  private:
    void send(const std::string& url, size_t maxBytes, ResponseHandler handler);
    void removeInstalledFrom(std::vector<QumoAd>& list);
    void cacheImages(std::vector<QumoAd>& list);
    bool isReady(const QumoAd& ad) const;
    // Not in review; logs the list size.
    bool mayShowAds() const;

    std::vector<QumoAd> ads_;
    std::vector<QumoAd> ads2_;
    PromoPopup popup_;
    Transport transport_;
    std::string infoUrl_;
    // Responses check it, so none reaches a manager that is gone or that has been given
    // another transport since.
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};
