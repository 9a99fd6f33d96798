#include "engine/base/Clock.h"

#include <mutex>

namespace engine {
namespace {

class SystemWallClock final : public WallClock {
  public:
    int32_t now() const override { return static_cast<int32_t>(std::time(nullptr)); }
};

std::shared_ptr<WallClock>& installed() {
    static std::shared_ptr<WallClock> clock = std::make_shared<SystemWallClock>();
    return clock;
}

}  // namespace

int32_t Clock::now() {
    return installed()->now();
}

void Clock::install(std::shared_ptr<WallClock> clock) {
    installed() = clock ? std::move(clock) : std::make_shared<SystemWallClock>();
}

std::tm Clock::localTime(int32_t seconds) {
    std::time_t t = seconds;
    std::tm parts{};
    localtime_r(&t, &parts);
    return parts;
}

}  // namespace engine
