/*
 * Reads and replaces the wall clock held by the current runtime, and breaks its stamps down into
 * local calendar fields.
 */
#include "engine/base/Clock.h"

#include "engine/runtime/Runtime.h"

namespace engine {
namespace {

class SystemWallClock final : public WallClock {
  public:
    int32_t now() const override { return static_cast<int32_t>(std::time(nullptr)); }
};

}  // namespace

std::shared_ptr<WallClock> systemWallClock() {
    return std::make_shared<SystemWallClock>();
}

int32_t Clock::now() {
    return Runtime::current().clock()->now();
}

void Clock::install(std::shared_ptr<WallClock> clock) {
    Runtime::current().clock() = clock ? std::move(clock) : systemWallClock();
}

std::tm Clock::localTime(int32_t seconds) {
    std::time_t t = seconds;
    std::tm parts{};
    // Fills the caller's own struct, unlike localtime, whose result lives in shared static
    // storage.
    localtime_r(&t, &parts);
    return parts;
}

}  // namespace engine
