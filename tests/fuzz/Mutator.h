#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzTargets.h"

namespace fuzz {

// Deterministic mutations: the same seed and the same calls give the same inputs. Each
// mutate() stacks a few byte-level changes (bit flips, inserts, deletes, duplicated chunks,
// truncation, splices with another input) and structure-aware ones: for property lists, tag
// and number swaps, element copies and hostile texts; for the promotion response, JSON values
// swapped for values of other types, hostile picture names and deep nesting, and byte-level
// damage to the picture that follows the JSON text after its zero byte.
class Mutator {
  public:
    Mutator(uint64_t seed, Grammar grammar) : random_(seed), grammar_(grammar) {}

    std::string mutate(const std::string& input, const std::vector<std::string>& pool,
                       size_t maxBytes);

  private:
    size_t below(size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(random_);
    }
    bool chance(int percent) { return static_cast<int>(below(100)) < percent; }
    template <class T>
    const T& pick(const std::vector<T>& items) {
        return items[below(items.size())];
    }

    void byteMutation(std::string& bytes, const std::vector<std::string>& pool);
    void xmlMutation(std::string& text);
    void jsonMutation(std::string& text);
    std::string hostileText();
    std::string hostileName();

    std::mt19937_64 random_;
    Grammar grammar_;
};

}  // namespace fuzz
