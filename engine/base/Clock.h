#pragma once

#include <cstdint>
#include <ctime>
#include <memory>

namespace engine {

// Source of wall-clock time: whole seconds since the epoch, as signed 32-bit values.
class WallClock {
  public:
    virtual ~WallClock() = default;
    virtual int32_t now() const = 0;
};

// A clock that only moves when told to; tests and headless runs install one.
class VirtualWallClock final : public WallClock {
  public:
    explicit VirtualWallClock(int32_t start) : now_(start) {}
    int32_t now() const override { return now_; }
    void set(int32_t seconds) { now_ = seconds; }
    // Moves the reading on (or back, for a negative count). Past either end of the 32-bit
    // range it wraps round, as the system clock's 32-bit stamp does after January 2038.
    void advance(int32_t seconds) {
        now_ = static_cast<int32_t>(static_cast<uint32_t>(now_) + static_cast<uint32_t>(seconds));
    }

  private:
    int32_t now_;
};

// The system's clock.
std::shared_ptr<WallClock> systemWallClock();

// The one wall clock of the runtime. Nothing else in the game reads the system clock.
class Clock {
  public:
    // Seconds since the epoch from the current runtime's clock (the system clock until one
    // is installed).
    static int32_t now();
    // Installs a clock in the current runtime (shared with the caller); nullptr restores the
    // system clock.
    static void install(std::shared_ptr<WallClock> clock);
    // Broken-down local time of a stamp.
    static std::tm localTime(int32_t seconds);
};

}  // namespace engine
