#pragma once

#include <cstddef>
#include <deque>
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
    // Picture downloads running at once; the others wait their turn.
    static constexpr size_t kMaxPicturesInFlight = 4;
    // Largest total size of the cached pictures.
    static constexpr size_t kMaxCacheBytes = 4 * 1024 * 1024;
    // Longest picture file name accepted (file systems stop at 255 bytes).
    static constexpr size_t kMaxPictureNameBytes = 200;
    // Pictures live in this folder inside the writable folder.
    static constexpr const char* kCacheFolder = "qumoad/";

    // The runtime's one manager, made on first use and ended with the runtime.
    static QumoAdManager& getInstance();
    // A fresh, empty manager (tests).
    QumoAdManager() = default;

    // How requests are sent; without one, requests fail at once (logged). Responses to
    // requests sent through an earlier transport are dropped.
    void setTransport(Transport transport);
    // The information endpoint; empty: the build setting, and when that is empty too no
    // request is ever sent.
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
    // The cache file name of a picture: the address without its fragment ('#') and query
    // ('?'), after its last '/' (the whole of that without a '/'); a non-empty query adds
    // "-" and 16 hexadecimal digits of a hash of it before the extension, so that
    // "a.png?v=2" and "a.png?v=3" are two files.
    static std::string getFileName(const std::string& address);
    static bool isInstalled(const QumoAd& ad);
    // Whether a picture file name may be cached: at most kMaxPictureNameBytes of letters,
    // digits, '.', '-', '_', not starting with '.', ending in .png, .jpg or .jpeg.
    static bool isCacheableName(const std::string& name);

    const std::vector<QumoAd>& ads() const { return ads_; }
    const std::vector<QumoAd>& ads2() const { return ads2_; }

  private:
    // A picture the current adverts show, and where it is cached.
    struct Picture {
        std::string name;
        std::string address;
        std::string path;
    };

    void send(const std::string& url, size_t maxBytes, ResponseHandler handler);
    void removeInstalledFrom(std::vector<QumoAd>& list);
    // Sets the picture paths of the list's adverts and notes the pictures of the first
    // `shown` ones as wanted; the others are never shown, so get no path.
    void cacheImages(std::vector<QumoAd>& list, size_t shown);
    // Deletes cached files no wanted picture names, keeps the rest to the byte budget in the
    // order they are wanted, and fetches the missing ones.
    void refreshCache();
    // Starts queued downloads while fewer than kMaxPicturesInFlight run.
    void fetchQueued();
    void keepPicture(const Picture& picture, const Response& response);
    bool isReady(const QumoAd& ad) const;
    // Not in review; logs the list size.
    bool mayShowAds() const;

    std::vector<QumoAd> ads_;
    std::vector<QumoAd> ads2_;
    std::vector<Picture> wanted_;  // in the order the screens need them
    std::deque<Picture> queued_;   // missing pictures not asked for yet
    size_t inFlight_ = 0;
    PromoPopup popup_;
    Transport transport_;
    std::string infoUrl_;
    // Responses check it, so none reaches a manager that is gone or that has been given
    // another transport since.
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};
