#include "engine/base/Random.h"

namespace engine {
namespace {

class SystemRandomSource final : public RandomSource {
  public:
    uint32_t seed() override { return device_(); }
    uint32_t next32() override { return device_(); }

  private:
    std::random_device device_{"/dev/urandom"};
};

std::shared_ptr<RandomSource>& installed() {
    static std::shared_ptr<RandomSource> source = std::make_shared<SystemRandomSource>();
    return source;
}

}  // namespace

void Random::install(std::shared_ptr<RandomSource> source) {
    installed() = source ? std::move(source) : std::make_shared<SystemRandomSource>();
}

RandomSource& Random::source() {
    return *installed();
}

int Random::below(int span) {
    if (span <= 0) {
        return 0;
    }
    return static_cast<int>(next32() % static_cast<uint32_t>(span));
}

}  // namespace engine
