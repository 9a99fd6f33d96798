#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace engine {

// Where randomness comes from; tests install a deterministic one.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // Seed for a freshly created Mersenne twister (the system's random device by default).
    virtual uint32_t seed() = 0;
    // A 32-bit random number, for positions and delays (a generator the system's device
    // seeded, by default).
    virtual uint32_t next32() = 0;
};

// A source the system's random device seeds.
std::shared_ptr<RandomSource> systemRandomSource();

// Random numbers from the current runtime's source.
class Random {
  public:
    // Installs a source in the current runtime; nullptr restores the system's.
    static void install(std::shared_ptr<RandomSource> source);

    // Shuffles with a 32-bit Mersenne twister seeded anew on every call.
    template <class T>
    static void shuffle(std::vector<T>& items) {
        std::mt19937 twister(source().seed());
        std::shuffle(items.begin(), items.end(), twister);
    }

    // A uniform choice: shuffle the candidates, take the first. Asserts they are not empty.
    template <class T>
    static T uniformChoice(std::vector<T> candidates) {
        shuffle(candidates);
        return candidates.front();
    }

    static uint32_t next32() { return source().next32(); }
    // next32() modulo span; 0 when span is not positive.
    static int below(int span);

  private:
    static RandomSource& source();
};

// A fixed sequence for tests: seeds count up from a start, next32 runs a small LCG.
class SeededRandomSource final : public RandomSource {
  public:
    explicit SeededRandomSource(uint32_t start) : seed_(start), state_(start) {}
    uint32_t seed() override { return seed_++; }
    uint32_t next32() override {
        state_ = state_ * 1664525u + 1013904223u;
        return state_;
    }

  private:
    uint32_t seed_;
    uint32_t state_;
};

}  // namespace engine
