#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace assetpack {

// Placeholder sounds: short synthesised tones for effects and voices, and a looping tune for
// music, all derived from the asset's name so the same name always gives the same sound.
class ToneSynth {
  public:
    static constexpr int kSampleRate = 22050;
    static constexpr int kBitrateKbps = 64;

    // Mono samples for a look: effects "click", "pop", "buzz", "chime", "sparkle", "sweep";
    // "tune" for music; "voice" and "meow" for voices. Nothing for an unknown look.
    static std::optional<std::vector<int16_t>> synthesise(const std::string& look,
                                                          const std::string& name, int durationMs);
    // Constant-bitrate MP3 of mono samples (no tags), or nothing when the encoder fails.
    static std::optional<std::string> encodeMp3(const std::vector<int16_t>& samples);
};

}  // namespace assetpack
