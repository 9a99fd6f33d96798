/*
 * Fetches a JSON description of adverts, a popup and display switches, and keeps the advert
 * pictures in a local folder. A reply passes from requestInfo() to handleInfoResponse(), which
 * stores the settings, drops adverts of installed apps and lists the pictures wanted;
 * refreshCache() then prunes the folder and fetchQueued() downloads what is absent. A transport
 * must be set before requests can leave. Reply handlers hold a weak reference to alive_ and do
 * nothing once it has expired. Screens call a check method first and then the matching getter.
 */
#include "promo/QumoAdManager.h"
#include "engine/runtime/Runtime.h"

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <string_view>

#include "bridge/BuildSettings.h"
#include "bridge/NativeCodeLauncher.h"
#include "engine/base/AtomicFile.h"
#include "engine/base/FileUtils.h"
#include "engine/base/KeyValueStore.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/base/StringFormat.h"
#include "engine/image/Image.h"
#include "state/DataManager.h"

namespace {

const std::vector<std::string> kJsonHeaders = {"Content-Type: application/json; charset=utf-8"};

// JSON numbers become integers by truncation toward zero; values beyond int or not finite
// cannot be stored and are skipped like a value of the wrong type.
bool readInteger(const picojson::object& object, const char* key, int& out) {
    auto it = object.find(key);
    if (it == object.end() || !it->second.is<double>()) {
        return false;
    }
    // Truncating before the range check lets 2147483647.5 through as 2147483647, while 2147483648
    // is refused. When the value is refused, out keeps what it held, and callers rely on that for
    // their defaults.
    double value = std::trunc(it->second.get<double>());
    if (!std::isfinite(value) || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max()) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// A missing key or a value that is not a string leaves out untouched: a new advert's field stays
// empty, while a popup field keeps the text of an earlier reply.
void readText(const picojson::object& object, const char* key, std::string& out) {
    auto it = object.find(key);
    if (it != object.end() && it->second.is<std::string>()) {
        out = it->second.get<std::string>();
    }
}

std::vector<QumoAd> readAds(const picojson::array& items) {
    std::vector<QumoAd> ads;
    for (const auto& item : items) {
        if (!item.is<picojson::object>()) {
            engine::logWarning("promotion advert that is not an object skipped");
            continue;
        }
        const auto& object = item.get<picojson::object>();
        // An advert without a picture address is still listed, with empty imageUrls; isReady()
        // later answers false for it.
        QumoAd ad;
        auto image = object.find("imageurl1");
        if (image != object.end() && image->second.is<std::string>()) {
            ad.imageUrls.push_back(image->second.get<std::string>());
            engine::logDebug("rimageurl1 ==================== %s",
                             engine::forLog(ad.imageUrls.back()).c_str());
        }
        readText(object, "iosurl", ad.url);
        readText(object, "iosurlschemes", ad.appId);
        ads.push_back(std::move(ad));
    }
    return ads;
}

// 64-bit FNV-1a: the same text gives the same digits on every machine and in every build.
std::string hashDigits(std::string_view text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash = (hash ^ c) * 0x100000001b3ull;
    }
    // Sixteen hexadecimal digits and the closing zero byte. The padding with zeros keeps the
    // length the same for small hashes too.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

bool endsWith(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The files (not folders) in a folder, with their sizes; none when it cannot be read.
std::vector<std::pair<std::filesystem::path, uintmax_t>> filesIn(const std::string& folder) {
    std::vector<std::pair<std::filesystem::path, uintmax_t>> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code entryError;
        if (!it->is_directory(entryError)) {
            uintmax_t size = it->file_size(entryError);
            // A file whose size cannot be read is still listed, counted as 0 bytes, so that
            // refreshCache() can remove it.
            files.emplace_back(it->path(), entryError ? 0 : size);
        }
    }
    return files;
}

}  // namespace

QumoAdManager& QumoAdManager::getInstance() {
    return engine::Runtime::current().owned<QumoAdManager>([] { return new QumoAdManager(); });
}

void QumoAdManager::setTransport(Transport transport) {
    transport_ = std::move(transport);
    // Handlers of the earlier transport hold weak references to the old token. Replacing it makes
    // them expire, so a late reply returns before it touches the lists or the count. Those
    // handlers will not lower inFlight_ any more, which is why it starts again from 0.
    alive_ = std::make_shared<char>(0);
    inFlight_ = 0;  // what the earlier transport still carries is dropped
}

// Without a transport the handler is never called, so a caller must not count on an answer.
void QumoAdManager::send(const std::string& url, size_t maxBytes, ResponseHandler handler) {
    if (!transport_) {
        engine::logWarning("promotion: no HTTP client; request to %s not sent",
                           engine::forLog(url).c_str());
        return;
    }
    transport_(url, kJsonHeaders, maxBytes, std::move(handler));
}

void QumoAdManager::requestInfo() {
    engine::logDebug("http start==============");
    // An address given at run time takes precedence over the one built in.
    std::string url = infoUrl_.empty() ? std::string(BuildSettings::kPromotionInfoUrl) : infoUrl_;
    if (url.empty()) {
        // Nothing leaves the machine unless someone chose where it goes.
        engine::logInfo(
            "promotion is off: no address was built in (SORVEL_PROMO_URL) or given "
            "(--promo-url)");
    } else {
        // The handler captures this as a bare pointer, so it must look at the token before using
        // it.
        std::weak_ptr<char> alive = alive_;
        send(url, kMaxInfoBytes, [this, alive](const Response& response) {
            if (!alive.expired()) {
                handleInfoResponse(response);
            }
        });
    }
    engine::logDebug("http end==============");
}

void QumoAdManager::handleInfoResponse(const Response& response) {
    engine::logDebug("http start2==============");
    if (!response.ok) {
        engine::logDebug("http false==============");
        return;
    }
    engine::logDebug("http success==============");
    // The limit was passed to the transport as well; checking it here keeps the bound whatever the
    // transport does with it.
    if (response.body.size() > kMaxInfoBytes) {
        engine::logWarning("promotion information over %zu bytes ignored", kMaxInfoBytes);
        return;
    }
    std::string text(response.body.c_str());  // up to the first zero byte
    picojson::value root;
    std::string error;
    try {
        // parse() returns an empty string on success and the error text otherwise.
        error = picojson::parse(root, text);
    } catch (const std::exception&) {
        // picojson throws, rather than fails, on a number beyond double's range ("1e400").
        error = "a number out of range";
    }
    if (!error.empty() || !root.is<picojson::object>()) {
        engine::logWarning("promotion information is not a JSON object: %s",
                           error.empty() ? "wrong top level" : engine::forLog(error).c_str());
        return;
    }
    const auto& info = root.get<picojson::object>();

    DataManager& data = DataManager::getInstance();
    // The stored number only rises: with 3 stored, a reply of 2 changes nothing, and neither does
    // a reply without the key.
    int reviewVersion = 0;
    if (readInteger(info, "review_version", reviewVersion) &&
        reviewVersion > data.getReviewVersion()) {
        data.setReviewVersion(reviewVersion);
    }

    auto& store = engine::KeyValueStore::shared();
    const std::pair<const char*, const char*> switches[] = {{"footer_banner", "key_footer"},
                                                            {"header_banner", "key_header"},
                                                            {"inter", "key_inter"},
                                                            {"collabo", "key_collabo"}};
    // A switch that the reply leaves out, or gives in another type, keeps its stored value from
    // before.
    for (const auto& [jsonKey, storeKey] : switches) {
        int value = 0;
        if (readInteger(info, jsonKey, value)) {
            store.setInteger(storeKey, value);
        }
    }
    store.flush();

    auto popup = info.find("popup");
    if (popup != info.end() && popup->second.is<picojson::object>()) {
        const auto& object = popup->second.get<picojson::object>();
        readText(object, "urlschemes", popup_.urlschemes);
        readText(object, "iosurl", popup_.iosurl);
        readText(object, "text", popup_.text);
        readText(object, "yes", popup_.yes);
        readText(object, "no", popup_.no);
        readInteger(object, "version", popup_.version);
        // Stays set once a popup has arrived; a later reply without one leaves the popup as it is.
        popup_.available = true;
    } else {
        engine::logDebug("false!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!");
    }

    auto list = info.find("qumoad");
    if (list != info.end() && list->second.is<picojson::array>()) {
        engine::logDebug("qumoad get==============");
        // Adverts go behind those of earlier replies, so the one in front keeps its place until
        // its app is found installed.
        for (auto& ad : readAds(list->second.get<picojson::array>()))
            ads_.push_back(std::move(ad));
    }
    auto list2 = info.find("qumoad2");
    if (list2 != info.end() && list2->second.is<picojson::array>()) {
        engine::logDebug("qumoad2 get==============");
        for (auto& ad : readAds(list2->second.get<picojson::array>()))
            ads2_.push_back(std::move(ad));
    }

    // Only pictures the screens can show are cached: the title's (the first advert of the
    // first list) and those of the adverts the main scene picks from.
    wanted_.clear();
    // The order matters. Installed apps go first, so that the one picture cached for the first
    // list belongs to the advert that is really in front. Both caching calls add to wanted_, and
    // refreshCache() must come last because it deletes the files that wanted_ does not name.
    removeInstalled();
    cachingQumoAdImg();
    removeInstalled2();
    cachingQumoAdImg2();
    refreshCache();
}

bool QumoAdManager::isInstalled(const QumoAd& ad) {
    return NativeCodeLauncher::isInstalled(ad.appId);
}

void QumoAdManager::removeInstalledFrom(std::vector<QumoAd>& list) {
    std::erase_if(list, [](const QumoAd& ad) { return isInstalled(ad); });
}

void QumoAdManager::removeInstalled() {
    removeInstalledFrom(ads_);
}
void QumoAdManager::removeInstalled2() {
    removeInstalledFrom(ads2_);
}

// Turns a picture's address into its file name in the cache. For "pics/a.png?v=2#top" the fragment
// is cut, the path gives "a.png", and the hash of "v=2" goes before the extension: "a-", sixteen
// digits, ".png". An address ending in a slash gives an empty name, which isCacheableName()
// refuses.
std::string QumoAdManager::getFileName(const std::string& address) {
    // The fragment never reaches the server; the query is part of what it answers.
    const std::string target = address.substr(0, address.find('#'));
    const size_t question = target.find('?');
    const std::string path = target.substr(0, question);
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A question mark with nothing after it counts as no query.
    if (question == std::string::npos || question + 1 == target.size()) {
        return name;
    }
    // "a.png?v=2" is the common way to make caches fetch a changed picture anew: a name of
    // its own, with the extension still last.
    const std::string mark = "-" + hashDigits(std::string_view(target).substr(question + 1));
    // A hidden name (".png") stays one, and so stays refused.
    const size_t dot = name.find_last_of('.');
    name.insert(dot == std::string::npos || dot == 0 ? name.size() : dot, mark);
    return name;
}

// The name is joined to the cache folder as it stands, so separators and a leading dot are refused
// and the file lies directly in that folder. The endings are compared by case: "a.PNG" is refused.
bool QumoAdManager::isCacheableName(const std::string& name) {
    if (name.empty() || name.front() == '.' || name.size() > kMaxPictureNameBytes) {
        return false;
    }
    for (unsigned char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
        if (!allowed) {
            return false;
        }
    }
    return endsWith(name, ".png") || endsWith(name, ".jpg") || endsWith(name, ".jpeg");
}

// Gives each picture address of the list one entry in imagePaths, and adds to wanted_ those of the
// first `shown` adverts. A refused name, or a folder that could not be made, gives an empty entry
// instead of a shorter list, because isReady() pairs the two by index.
void QumoAdManager::cacheImages(std::vector<QumoAd>& list, size_t shown) {
    engine::logDebug("ad cache==================%lu", static_cast<unsigned long>(list.size()));
    const std::string folder = engine::FileUtils::writablePath() + kCacheFolder;
    bool folderReady = engine::FileUtils::createDirectories(folder);
    for (size_t i = 0; i < list.size(); ++i) {
        QumoAd& ad = list[i];
        ad.imagePaths.clear();  // an advert of an earlier response is placed anew
        for (const auto& address : ad.imageUrls) {
            // An empty path never exists, so the advert is never ready; the lists stay
            // parallel.
            if (i >= shown) {
                ad.imagePaths.emplace_back();
                continue;
            }
            std::string name = getFileName(address);
            if (!isCacheableName(name) || !folderReady) {
                engine::logWarning("promotion picture name refused: %s",
                                   engine::forLog(name).c_str());
                ad.imagePaths.emplace_back();
                continue;
            }
            std::string path = folder + name;
            ad.imagePaths.push_back(path);
            if (engine::FileUtils::isFileExist(path)) {
                engine::logDebug("fileあり");
            }
            wanted_.push_back({name, address, path});
        }
    }
}

void QumoAdManager::cachingQumoAdImg() {
    cacheImages(ads_, 1);
}
void QumoAdManager::cachingQumoAdImg2() {
    // The whole list, because checkQumoAd2() shuffles it and any of its adverts may come to the
    // front.
    cacheImages(ads2_, ads2_.size());
}

// Brings the folder into line with wanted_: files that it does not name are deleted, those present
// are counted against the size limit, and the absent ones are queued for download.
void QumoAdManager::refreshCache() {
    const std::string folder = engine::FileUtils::writablePath() + kCacheFolder;
    std::set<std::string> named;
    for (const Picture& picture : wanted_) {
        named.insert(picture.name);
    }
    int removed = 0;
    for (const auto& file : filesIn(folder)) {
        std::error_code error;
        // remove() is true only when a file was really deleted, so failures are not counted.
        if (!named.count(file.first.filename()) && std::filesystem::remove(file.first, error)) {
            ++removed;
        }
    }
    if (removed > 0) {
        engine::logDebug("promotion: %d cached pictures no advert shows removed", removed);
    }

    uintmax_t kept = 0;
    std::set<std::string> placed;
    // Downloads still waiting from an earlier reply are dropped here; those already under way go
    // on, and keepPicture() decides about them.
    queued_.clear();
    for (const Picture& picture : wanted_) {
        if (!placed.insert(picture.name).second) {
            continue;  // two adverts with one picture
        }
        std::error_code sizeError;
        uintmax_t size = std::filesystem::file_size(picture.path, sizeError);
        // Files are kept in the order of wanted_ while they fit. With a limit of 10, sizes 6, 5
        // and 3 keep the first and third: 6 + 5 is over, 6 + 3 is not. An error reading the size
        // is taken to mean the file is absent, so it is queued.
        if (!sizeError && kept + size <= kMaxCacheBytes) {
            kept += size;
        } else if (!sizeError) {
            engine::logWarning("promotion picture cache is full; %s removed", picture.path.c_str());
            std::filesystem::remove(picture.path, sizeError);
        } else {
            queued_.push_back(picture);
        }
    }
    fetchQueued();
}

void QumoAdManager::fetchQueued() {
    while (inFlight_ < kMaxPicturesInFlight && !queued_.empty()) {
        Picture picture = std::move(queued_.front());
        queued_.pop_front();
        // Raised before the request goes out, so that a transport answering at once finds its own
        // request counted.
        ++inFlight_;
        std::weak_ptr<char> alive = alive_;
        send(picture.address, kMaxPictureBytes, [this, alive, picture](const Response& r) {
            if (alive.expired()) {
                return;
            }
            // A failed download frees its place too, so the queue moves on after errors.
            --inFlight_;
            keepPicture(picture, r);
            fetchQueued();
        });
    }
}

void QumoAdManager::keepPicture(const Picture& picture, const Response& response) {
    if (!response.ok || response.body.size() > kMaxPictureBytes) {
        engine::logWarning("promotion picture %s not downloaded",
                           engine::forLog(picture.address).c_str());
        return;
    }
    // Only a picture that decodes is kept, and it appears whole or not at all.
    if (!engine::decodeImage(response.body, picture.address)) {
        return;
    }
    // wanted_ may have been rebuilt while the picture was on its way, so it is looked up again by
    // path.
    auto stillWanted = [&picture](const Picture& p) { return p.path == picture.path; };
    if (std::none_of(wanted_.begin(), wanted_.end(), stillWanted)) {
        return;  // a later response no longer shows it
    }
    // The path was made as folder plus name, so cutting the name's length off the end gives the
    // folder back: "c/a.png" less 5 characters is "c/".
    const std::string folder = picture.path.substr(0, picture.path.size() - picture.name.size());
    uintmax_t used = 0;
    for (const auto& file : filesIn(folder)) {
        used += file.second;
    }
    // Measured from the files on disk at this moment, as other downloads may have been written
    // since the request went out.
    if (used + response.body.size() > kMaxCacheBytes) {
        engine::logWarning("promotion picture cache is full (%ju of %zu bytes); %s not kept", used,
                           kMaxCacheBytes, engine::forLog(picture.address).c_str());
        return;
    }
    engine::writeFileAtomically(picture.path, response.body);
}

// True only when each of the advert's pictures is on disk. The files are looked up at each call,
// so the answer turns true once the download is written. The loop runs on after a missing picture
// so that the log shows them all.
bool QumoAdManager::isReady(const QumoAd& ad) const {
    if (ad.imageUrls.empty()) {
        return false;
    }
    bool ready = true;
    for (size_t i = 0; i < ad.imageUrls.size(); ++i) {
        bool found = i < ad.imagePaths.size() && !ad.imagePaths[i].empty() &&
                     engine::FileUtils::isFileExist(ad.imagePaths[i]);
        engine::logDebug(found ? "fileあり" : "fileなし!!!!!!!!!!!!!!!!!!");
        ready = ready && found;
    }
    return ready;
}

bool QumoAdManager::mayShowAds() const {
    if (inReview()) {
        engine::logDebug("review");
        return false;
    }
    // Both checks log the size of the first list.
    engine::logDebug("=========qumoad size %lu, version %s",
                     static_cast<unsigned long>(ads_.size()),
                     NativeCodeLauncher::getVersionNo().c_str());
    return true;
}

bool QumoAdManager::checkQumoAd() {
    // The emptiness test must come before front(), which needs at least one advert.
    return mayShowAds() && !ads_.empty() && isReady(ads_.front());
}

QumoAd QumoAdManager::getQumoAd() const {
    return ads_.empty() ? QumoAd{} : ads_.front();
}

// Shuffles the second list and tests only the advert that lands in front, which is the one
// getQumoAd2() then returns. Call the getter straight after a true answer: another check may put a
// different advert there.
bool QumoAdManager::checkQumoAd2() {
    if (!mayShowAds() || ads2_.empty()) {
        return false;
    }
    engine::Random::shuffle(ads2_);
    return isReady(ads2_.front());
}

QumoAd QumoAdManager::getQumoAd2() const {
    return ads2_.empty() ? QumoAd{} : ads2_.front();
}

// Answers true once for each newer version, since asking also records it. With 2 stored and a
// popup of version 3, the first call saves 3 and returns true; the next compares 3 with 3 and
// returns false.
bool QumoAdManager::checkQumoPopup() {
    if (!popup_.available) {
        return false;
    }
    DataManager& data = DataManager::getInstance();
    if (data.getPopupVersion() < popup_.version) {
        data.setPopupVersion(popup_.version);
        data.save();
        return true;
    }
    return false;
}
