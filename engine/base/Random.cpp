#include "engine/base/Random.h"

#include "engine/runtime/Runtime.h"

namespace engine {
namespace {

// Seeds come from the system's device; the stream of positions and delays comes from a
// generator seeded once from it, since every read of the device is a system call and a fever's
// particles ask for thousands of numbers a second.
class SystemRandomSource final : public RandomSource {
  public:
    SystemRandomSource() {
        std::seed_seq seeds{device_(), device_(), device_(), device_(),
                            device_(), device_(), device_(), device_()};
        stream_.seed(seeds);
    }
    uint32_t seed() override { return device_(); }
    uint32_t next32() override { return static_cast<uint32_t>(stream_()); }

  private:
    std::random_device device_{"/dev/urandom"};
    std::mt19937 stream_;
};

}  // namespace

std::shared_ptr<RandomSource> systemRandomSource() {
    return std::make_shared<SystemRandomSource>();
}

void Random::install(std::shared_ptr<RandomSource> source) {
    Runtime::current().random() = source ? std::move(source) : systemRandomSource();
}

RandomSource& Random::source() {
    return *Runtime::current().random();
}

int Random::below(int span) {
    if (span <= 0) {
        return 0;
    }
    return static_cast<int>(next32() % static_cast<uint32_t>(span));
}

}  // namespace engine
