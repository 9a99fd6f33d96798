/*
 * Builds one JSON object as text from the live game: the running screen, the values in
 * DataManager, the nodes on that screen, the recorded host calls, the current music and the clock.
 * stateDumpJson joins the sections, each made by its own helper that returns a complete JSON
 * value, so a helper can change without touching the others. The writing is done by hand, so
 * commas, brackets and quoting are the helpers' own duty. Nothing is kept between calls; each dump
 * reads the values afresh.
 */
#include "host/driver/StateDump.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <typeinfo>
#include <vector>

#include "app/audio/AudioManager.h"
#include "app/nav/SceneDirectory.h"
#include "engine/base/Clock.h"
#include "host/services/DesktopHost.h"
#include "host/services/JsonText.h"
#include "state/DataManager.h"

// typeid looks through the reference to the object's own class, so a child held as a plain Node
// still reports its derived class.
std::string nodeClassName(const engine::Node& node) {
    const char* raw = typeid(node).name();
    int status = 0;
    // Given no buffer, __cxa_demangle allocates the result with malloc, which is why the owner
    // releases it with std::free and not delete.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
    // When demangling fails, the raw mangled name is returned. Either way the characters are
    // copied into the returned string before the buffer is freed.
    return status == 0 && demangled ? demangled.get() : raw;
}

namespace {

// Default stream formatting keeps six significant digits, so 1234.567 is written as 1234.57. Large
// values turn to exponent form, as in 1.23457e+06, which is still a valid JSON number.
std::string number(float value) {
    if (!std::isfinite(value)) {
        return "null";  // JSON has no NaN or infinity
    }
    std::ostringstream out;
    out << value;
    return out.str();
}

// The comma goes before each element but the first, so {3, 0, 7} gives [3,0,7] and an empty vector
// gives [].
std::string ints(const std::vector<int>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) {
            out += ',';
        }
        out += std::to_string(values[i]);
    }
    return out + "]";
}

// A bool streamed directly would come out as 1 or 0, which JSON readers take for a number.
const char* boolean(bool value) {
    return value ? "true" : "false";
}

// Every key of the saved file with its value in memory, then the memory-only fields.
std::string stateJson() {
    const DataManager& data = DataManager::getInstance();
    std::vector<int> areas;
    for (int i = 0; i < data.getMaxAreaNum(); ++i) {
        areas.push_back(data.getAreaOpenState(i));
    }
    // The length is fixed at three here, unlike the areas, whose count comes from DataManager;
    // another kill counter needs another entry.
    std::vector<int> kills = {data.getKillNum(0), data.getKillNum(1), data.getKillNum(2)};
    std::string endings = "[";
    for (int i = 0; i < 4; ++i) {
        // The std::string around the comma is needed: without it this would add two char pointers,
        // which does not compile.
        endings += std::string(i ? "," : "") + boolean(data.getViewEnding(i));
    }
    endings += "]";
    std::ostringstream out;
    out << "{\"_goodAdTime\":" << data.getGoodAdTime()
        << ",\"_mobNums\":" << ints(data.getMobNums())
        << ",\"_lastSpawnTime\":" << data.getLastSpawnTime()
        << ",\"_lastRareSpawnTime\":" << data.getLastRareSpawnTime()
        << ",\"_startNum\":" << data.getStartNum()
        << ",\"_popupVersion\":" << data.getPopupVersion()
        << ",\"_reviewVersion\":" << data.getReviewVersion()
        << ",\"_tutorialState\":" << data.getTutorialState()
        << ",\"_couponNum\":" << data.getCouponNum() << ",\"_reviewNo\":" << data.getReviewNo()
        << ",\"_exp\":" << data.getExp() << ",\"_lv\":" << data.getLv()
        << ",\"_charactorNum\":" << data.getCharactorNum() << ",\"_areaOpenState\":" << ints(areas)
        << ",\"_killNums\":" << ints(kills) << ",\"_viewEnding\":" << endings
        << ",\"_currentArea\":" << data.getCurrentArea() << ",\"_round\":" << data.getRound()
        << ",\"_openingFlg\":" << boolean(data.getOpeningFlg())
        << ",\"_areaSelectSnsNo\":" << data.getAreaSelectSnsNo()
        << ",\"forgroundFlg\":" << boolean(data.getForgroundFlg())
        << ",\"videoAdFlg\":" << boolean(data.getVideoAdFlg())
        << ",\"feverStartTime\":" << data.getFeverStartTime()
        << ",\"showEndingNo\":" << data.getShowEndingNo()
        << ",\"amoadInterTime\":" << data.getAmoadInterTime()
        << ",\"feverFlg\":" << boolean(data.getFeverFlg())
        << ",\"showEndingFlg\":" << boolean(data.getShowEndingFlg())
        << ",\"expPer\":" << data.getExpPer()
        << ",\"formatExpNum\":" << jsonQuoted(data.getFormatExpNum()) << "}";
    return out.str();
}

// Lists direct children only, in the order children() gives them; nodes further down do not
// appear. A null screen yields an empty array.
std::string childrenJson(const ScreenLayer* screen) {
    std::string out = "[";
    if (screen) {
        bool first = true;
        for (const auto& child : screen->children()) {
            const engine::Vec2 p = child->position();
            out += std::string(first ? "" : ",") + "{\"tag\":" + std::to_string(child->tag()) +
                   ",\"z\":" + std::to_string(child->localZ()) +
                   ",\"class\":" + jsonQuoted(nodeClassName(*child)) + ",\"position\":[" +
                   number(p.x) + "," + number(p.y) + "]}";
            first = false;
        }
    }
    return out + "]";
}

// A call named "m" with the arguments 3 and "a" becomes {"method":"m","args":[3,"a"]}.
std::string hostJson(const DesktopHost& host) {
    std::string out = "[";
    bool first = true;
    for (const HostCallRecord& call : host.calls()) {
        out += std::string(first ? "" : ",") + "{\"method\":" + jsonQuoted(call.method) +
               ",\"args\":[";
        for (size_t i = 0; i < call.args.size(); ++i) {
            out += i ? "," : "";
            // get_if gives null when the argument is not an int, and the other branch then takes
            // it as a string. std::get throws std::bad_variant_access for anything else, so a new
            // argument type needs its own branch here.
            if (const int* n = std::get_if<int>(&call.args[i])) {
                out += std::to_string(*n);
            } else {
                out += jsonQuoted(std::get<std::string>(call.args[i]));
            }
        }
        out += "]}";
        first = false;
    }
    return out + "]";
}

}  // namespace

std::string stateDumpJson(const DesktopHost& host) {
    // Fetched once and used for both the scene name and the children, so the two sections describe
    // the same screen. With no screen, "scene" is a bare null.
    const ScreenLayer* screen = SceneDirectory::runningScreen();
    std::string scene = screen ? jsonQuoted(sceneName(screen->screenId())) : "null";
    return "{\"scene\":" + scene + ",\n\"state\":" + stateJson() +
           ",\n\"children\":" + childrenJson(screen) + ",\n\"host\":" + hostJson(host) +
           ",\n\"bgm\":" + jsonQuoted(AudioManager::getInstance().currentBGM()) +
           ",\n\"time\":" + std::to_string(engine::Clock::now()) + "}\n";
}
