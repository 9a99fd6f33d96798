/*
 * Builds one JSON text by hand, as string pieces, from the running screen, the shared game data,
 * the overlay layers and the calls the host has recorded. The exported dump function gathers the
 * sections; the helpers above it each return a finished JSON value, except the tree walker, which
 * appends to a caller's string as it recurses. Screen children and overlays share that walker and
 * differ only in the visibility and opacity they start it with. The data is read from singletons
 * at the moment of the call, so a dump describes that instant.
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
#include "engine/scene/CharMapLabel.h"
#include "engine/scene/Label.h"
#include "engine/scene/SceneRunner.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"
#include "engine/ui/PushButton.h"
#include "host/services/DesktopHost.h"
#include "host/services/JsonText.h"
#include "state/DataManager.h"

std::string nodeClassName(const engine::Node& node) {
    // The reference is to a polymorphic type, so typeid yields the object's own class rather than
    // engine::Node.
    const char* raw = typeid(node).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so the deleter has to be std::free and not
    // delete.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
    // When demangling fails, the raw name is returned instead. Either way the text is copied into
    // the returned string before the buffer is freed.
    return status == 0 && demangled ? demangled.get() : raw;
}

namespace {

std::string number(float value) {
    if (!std::isfinite(value)) {
        return "null";  // JSON has no NaN or infinity
    }
    std::ostringstream out;
    // The stream's default precision keeps six significant digits, so 1234.5678 comes out as
    // 1234.57 and 1234567 as 1.23457e+06, which is still a valid JSON number.
    out << value;
    return out.str();
}

// An empty vector gives "[]", since commas are written only before the second and later elements.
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

// Returns a bare C string, so at least one side of any + around it must already be a std::string;
// two pointers cannot be added.
const char* boolean(bool value) {
    return value ? "true" : "false";
}

// Every key of the saved file with its value in memory, then the memory-only fields.
std::string stateJson() {
    const DataManager& data = DataManager::getInstance();
    std::vector<int> areas;
    // The list is as long as the data's own area count, so its length follows that count without a
    // change here.
    for (int i = 0; i < data.getMaxAreaNum(); ++i) {
        areas.push_back(data.getAreaOpenState(i));
    }
    // Kill counts cover indices 0 to 2, whereas the endings below run from 0 to 3.
    std::vector<int> kills = {data.getKillNum(0), data.getKillNum(1), data.getKillNum(2)};
    std::string endings = "[";
    for (int i = 0; i < 4; ++i) {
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

std::string rectJson(const engine::Rect& r) {
    // Appended piece by piece: GCC 12's -Wrestrict misreads `"[" + std::string&&` at -O3.
    std::string out = "[";
    // Order is left, bottom edge value, width, height: the last two are sizes, not a far corner.
    // Each value goes through number(), so a non-finite one becomes null and the text stays
    // parseable.
    for (float value : {r.minX(), r.minY(), r.size.width, r.size.height}) {
        out += number(value);
        out += ',';
    }
    // Turns the comma left after the fourth value into the closing bracket: "[0,0,10,20," becomes
    // "[0,0,10,20]".
    out.back() = ']';
    return out;
}

// One node and everything under it. `shown`: every parent is visible and not fully
// transparent; `opacity`: the parents' opacity as drawn (0 to 1).
void appendNode(std::string& out, const engine::Node& node, bool shown, float opacity) {
    // Opacity multiplies down the tree: a node at 128 under parents drawn at 0.5 gets 0.5 * 128 /
    // 255, about 0.25, and hands that on to its children.
    const float drawn = opacity * static_cast<float>(node.opacity()) / 255.0f;
    const bool visible = shown && node.visible() && drawn > 0;
    const engine::Vec2 p = node.position();
    engine::Rect box;
    const std::string* text = nullptr;
    // A label's box comes from its ink rectangle, while other nodes, CharMapLabel included, use
    // their full content size.
    if (const auto* label = dynamic_cast<const engine::Label*>(&node)) {
        box = node.worldBox(label->inkRect());
        text = &label->text();
    } else {
        const engine::Size size = node.contentSize();
        box = node.worldBox({0, 0, size.width, size.height});
        if (const auto* numbers = dynamic_cast<const engine::CharMapLabel*>(&node)) {
            text = &numbers->text();
        }
    }
    out += "{\"tag\":" + std::to_string(node.tag()) + ",\"z\":" + std::to_string(node.localZ()) +
           ",\"class\":" + jsonQuoted(nodeClassName(node)) + ",\"position\":[" + number(p.x) + "," +
           number(p.y) + "],\"box\":" + rectJson(box) + ",\"visible\":" + boolean(visible);
    // The pointer is set only for the two label classes, so an empty label still has a "text" key
    // while other nodes have none.
    if (text) {
        out += ",\"text\":" + jsonQuoted(*text);
    }
    // "enabled" appears only on menu items, push buttons and menus; a reader must expect it to be
    // absent elsewhere.
    if (const auto* item = dynamic_cast<const engine::MenuItem*>(&node)) {
        out += std::string(",\"enabled\":") + boolean(item->enabled());
    } else if (const auto* button = dynamic_cast<const engine::PushButton*>(&node)) {
        out += std::string(",\"enabled\":") + boolean(button->enabled());
    } else if (const auto* menu = dynamic_cast<const engine::Menu*>(&node)) {
        out += std::string(",\"enabled\":") + boolean(menu->enabled());
    }
    out += ",\"children\":[";
    bool first = true;
    for (const auto& child : node.children()) {
        out += first ? "" : ",";
        // Hidden nodes are walked too. Passing on this node's result makes its whole subtree
        // report "visible":false, whatever the children's own flags say.
        appendNode(out, *child, visible, drawn);
        first = false;
    }
    out += "]}";
}

// The screen's children, each with its whole tree.
std::string childrenJson(const ScreenLayer* screen) {
    // With no running screen the result is an empty array, so the key is present in the dump
    // either way.
    std::string out = "[";
    if (screen) {
        const bool shown = screen->visibleInTree();
        bool first = true;
        for (const auto& child : screen->children()) {
            out += first ? "" : ",";
            // The screen itself gets no entry, so its own opacity has to be fed in here or a faded
            // screen's children would count as fully opaque.
            appendNode(out, *child, shown, static_cast<float>(screen->opacity()) / 255.0f);
            first = false;
        }
    }
    return out + "]";
}

// The host's own layers over the screen (its dialogs, the advert stand-ins), bottom first.
std::string overlaysJson() {
    const engine::SceneRunner& runner = engine::SceneRunner::shared();
    std::string out = "[";
    bool first = true;
    for (const auto& overlay : runner.overlays()) {
        out += first ? "" : ",";
        // Overlays are tree roots here, so they start as shown and fully opaque, independent of
        // the screen below them.
        appendNode(out, *overlay, true, 1);
        first = false;
    }
    return out + "]";
}

std::string hostJson(const DesktopHost& host) {
    std::string out = "[";
    bool first = true;
    for (const HostCallRecord& call : host.calls()) {
        out += std::string(first ? "" : ",") + "{\"method\":" + jsonQuoted(call.method) +
               ",\"args\":[";
        for (size_t i = 0; i < call.args.size(); ++i) {
            out += i ? "," : "";
            // Integers stay JSON numbers and anything else is read as a string. std::get throws if
            // the variant holds another type, so a new argument type needs its own branch here.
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
    const ScreenLayer* screen = SceneDirectory::runningScreen();
    // The name is quoted here but the fallback is the bare word null, so the line below must
    // insert it without adding quotes.
    std::string scene = screen ? jsonQuoted(sceneName(screen->screenId())) : "null";
    return "{\"scene\":" + scene + ",\n\"state\":" + stateJson() +
           ",\n\"visibleRect\":" + rectJson(engine::SceneRunner::shared().fit().visible) +
           ",\n\"children\":" + childrenJson(screen) + ",\n\"overlays\":" + overlaysJson() +
           ",\n\"modalOverlay\":" + boolean(engine::SceneRunner::shared().modalOverlayShown()) +
           ",\n\"host\":" + hostJson(host) +
           ",\n\"bgm\":" + jsonQuoted(AudioManager::getInstance().currentBGM()) +
           ",\n\"time\":" + std::to_string(engine::Clock::now()) + "}\n";
}
