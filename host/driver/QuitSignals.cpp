/*
 * The handler only raises a flag, which nothing here lowers again; quitSignalled() polls it from
 * ordinary code, outside the signal context.
 */
#include "host/driver/QuitSignals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t signalled = 0;

extern "C" void onQuitSignal(int) {
    signalled = 1;
}

}  // namespace

void installQuitSignals() {
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool quitSignalled() {
    return signalled != 0;
}
