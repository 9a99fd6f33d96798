// One target behind libFuzzer's entry points (clang builds with SORVEL_LIBFUZZER). The
// target is named by SORVEL_FUZZ_TARGET; half of the mutations are our structure-aware ones.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/Mutator.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

const fuzz::Target& target() {
    static const fuzz::Target* chosen = fuzz::findTarget(SORVEL_FUZZ_TARGET);
    return *chosen;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > target().maxInputBytes) {
        return -1;  // kept out of the corpus
    }
    target().run(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    if (seed % 2 == 0) {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    fuzz::Mutator mutator(seed, target().grammar);
    std::string mutated = mutator.mutate(std::string(reinterpret_cast<const char*>(data), size), {},
                                         std::min(maxSize, target().maxInputBytes));
    std::memcpy(data, mutated.data(), mutated.size());
    return mutated.size();
}
