// A hostile promotion server: the bytes up to the first zero byte are the body of the
// information response, the bytes after it the body of every picture download. The manager
// reads the response, caches pictures and answers the screens; every file it writes must be
// a decodable picture in its cache folder.

#include <picojson.h>

#include <deque>
#include <filesystem>
#include <string>

#include "engine/base/FileUtils.h"
#include "engine/base/KeyValueStore.h"
#include "engine/image/Image.h"
#include "promo/QumoAdManager.h"
#include "state/DataManager.h"
#include "tests/fuzz/FuzzTargets.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "promo";
constexpr const char* kInfoUrl = "http://promo.test/sorvelg/info.php";
constexpr const char* kBase = "http://promo.test";
// Far beyond what the largest information file names: a loop of requests ends the case.
constexpr int kRunawayRequests = 100'000;
constexpr const char* kInstalled = "com.sorvel.sample.second";

void check(bool holds, const std::string& what) {
    if (!holds) {
        violation(kName, what);
    }
}

bool isJsonObject(const std::string& text) {
    picojson::value root;
    try {
        return picojson::parse(root, text).empty() && root.is<picojson::object>();
    } catch (const std::exception&) {
        return false;  // a number beyond double's range
    }
}

void checkAds(const std::vector<QumoAd>& ads, const std::string& cache) {
    for (const QumoAd& ad : ads) {
        check(ad.imagePaths.size() == ad.imageUrls.size(),
              "an advert's picture paths and addresses are not parallel");
        check(ad.appId != kInstalled, "an advert for an installed app was kept");
        for (const std::string& path : ad.imagePaths) {
            check(path.empty() || (path.starts_with(cache) &&
                                   path.find('/', cache.size()) == std::string::npos),
                  "a picture path outside the cache folder: " + path);
        }
    }
}

Verdict run(std::string_view bytes) {
    resetCase();
    const std::string whole(bytes);
    const size_t zero = whole.find('\0');
    const std::string picture = zero == std::string::npos ? "" : whole.substr(zero + 1);
    const bool wellFormed = isJsonObject(whole.substr(0, zero));
    const int reviewVersion = DataManager::getInstance().getReviewVersion();

    QumoAdManager manager;
    struct Request {
        std::string url;
        size_t maxBytes;
        QumoAdManager::ResponseHandler handler;
    };
    std::deque<Request> pending;
    manager.setTransport([&pending](const std::string& url, const std::vector<std::string>&,
                                    size_t maxBytes, QumoAdManager::ResponseHandler handler) {
        pending.push_back({url, maxBytes, std::move(handler)});
    });
    manager.setInfoUrl(kInfoUrl);
    manager.requestInfo();
    int requests = 0;
    while (!pending.empty()) {
        if (++requests > kRunawayRequests) {
            check(false, "requests without end");
            break;
        }
        Request request = std::move(pending.front());
        pending.pop_front();
        const bool info = request.url == kInfoUrl;
        const std::string& body = info ? whole : picture;
        // Like the HTTP client: a body over the request's cap is a failed request. No picture
        // bytes stand for a download that failed.
        bool ok = body.size() <= request.maxBytes && (info || !body.empty());
        request.handler(QumoAdManager::Response{ok, ok ? body : std::string()});
    }

    const std::string cache = writablePath() + QumoAdManager::kCacheFolder;
    if (!wellFormed) {
        check(caseLogLines() >= 1, "an unreadable response was dropped without a log line");
        check(requests == 1, "an unreadable response started downloads");
        check(manager.ads().empty() && manager.ads2().empty() && !manager.getQumoPopup().available,
              "an unreadable response changed the adverts");
        check(DataManager::getInstance().getReviewVersion() == reviewVersion,
              "an unreadable response changed the review version");
        check(!fs::exists(writablePath() + "settings.plist"),
              "an unreadable response changed the settings");
    }
    checkAds(manager.ads(), cache);
    checkAds(manager.ads2(), cache);
    // The information, the title's picture and one picture per advert the main scene picks
    // from: no response makes the game fetch more.
    check(requests <= 2 + static_cast<int>(manager.ads2().size()),
          "more requests than adverts the screens can show");

    if (manager.checkQumoAd()) {
        QumoAd ad = manager.getQumoAd();
        check(!ad.imagePaths.empty() && engine::FileUtils::isFileExist(ad.imagePaths.front()),
              "a ready advert has no picture on disk");
    }
    for (int i = 0; i < 3; ++i) {
        if (manager.checkQumoAd2()) {
            QumoAd ad = manager.getQumoAd2();
            check(!ad.imagePaths.empty() && engine::FileUtils::isFileExist(ad.imagePaths.front()),
                  "a ready advert has no picture on disk");
        }
    }
    manager.checkQumoPopup();
    manager.getQumoPopup();
    engine::KeyValueStore::shared().getInteger("key_collabo", 0);
    DataManager::getInstance().waitForSaves();

    // Only pictures that decode are kept, only in the cache folder, and within its budget.
    uintmax_t cached = 0;
    for (const auto& entry : fs::recursive_directory_iterator(writablePath())) {
        const std::string path = entry.path().string();
        if (path == writablePath() + "settings.plist" || path == writablePath() + "data.plist" ||
            !entry.is_regular_file()) {
            continue;
        }
        check(path.starts_with(cache), "unexpected file in the writable folder: " + path);
        check(engine::decodeImage(readFile(path), path).has_value(),
              "a cached picture does not decode: " + path);
        cached += entry.file_size();
    }
    check(cached <= QumoAdManager::kMaxCacheBytes, "the picture cache is over its budget");
    checkNothingWrittenOutside(kName);
    return wellFormed ? Verdict::Accepted : Verdict::Rejected;
}

std::string sampleInfo() {
    std::string text = readFile(SORVEL_PROMO_SAMPLE);
    for (size_t at = text.find("@BASE@"); at != std::string::npos; at = text.find("@BASE@")) {
        text.replace(at, 6, kBase);
    }
    return text;
}

// The sample information file, alone and followed by a real PNG and a real JPEG.
std::vector<std::string> seeds() {
    const std::string info = sampleInfo();
    const std::string pack = std::string(SORVEL_ASSET_DIR) + "/";
    return {info, info + std::string(1, '\0') + readFile(pack + "talk/emotion_heart.png"),
            info + std::string(1, '\0') + readFile(pack + "share/00.jpg")};
}

}  // namespace

Target promoResponseTarget() {
    return {kName, Grammar::JsonWithPicture, &seeds, &run, 96 * 1024};
}

}  // namespace fuzz
