// The desktop program. The screens are still being built: for now it opens the saved game
// and reports what it holds, so that the play command runs what exists.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/FileUtils.h"
#include "state/DataManager.h"

namespace {

void printHelp() {
    std::puts(
        "usage: sorvel [--data-dir DIR]\n"
        "  --data-dir DIR   folder of the saved game (also SORVEL_DATA_DIR;\n"
        "                   default $XDG_DATA_HOME/sorvel/ or ~/.local/share/sorvel/)\n"
        "  --help           this text");
}

}  // namespace

int main(int argc, char** argv) {
    std::string dataDir;
    if (const char* env = std::getenv("SORVEL_DATA_DIR"); env && *env) {
        dataDir = env;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            printHelp();
            return 0;
        }
        if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc) {
            dataDir = argv[++i];
            continue;
        }
        std::fprintf(stderr, "sorvel: unknown argument %s (see --help)\n", argv[i]);
        return 2;
    }
    if (dataDir.empty()) {
        dataDir = engine::FileUtils::defaultWritablePath("sorvel");
    }
    if (!engine::FileUtils::setWritablePath(dataDir)) {
        return 1;
    }
    DataManager& data = DataManager::getInstance();
    data.load();
    std::printf(
        "Sorvel: the game's screens are not built yet; this build holds the runtime's base\n"
        "services and the game state.\n"
        "Saved game in %s: lap %d, area %d (state %d), level %d, coupons %d, tutorial %s.\n",
        DataManager::savePath().c_str(), data.getRound(), data.getCurrentArea(),
        data.getAreaOpenState(data.getCurrentArea()), data.getLv(), data.getCouponNum(),
        data.getTutorialEndFlg() ? "done" : "not finished");
    return 0;
}
