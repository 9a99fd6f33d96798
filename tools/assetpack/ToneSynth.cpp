/*
 * Makes short synthetic sounds and packs them as MP3. The first step picks a recipe by look, adds
 * tones and noise bursts into one buffer of doubles, and scales the result to 16-bit mono samples.
 * The second step feeds such samples to LAME, and the two agree only through the shared sample
 * rate. Whatever differs between two sounds of the same look and duration comes from hashing the
 * name, with a different salt for each choice.
 */
#include "tools/assetpack/ToneSynth.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/base/Log.h"

namespace assetpack {
namespace {

constexpr double kPi = 3.14159265358979323846;

// FNV-1a over the name and a counter: the tool's only source of variety, so every build
// makes the same sounds.
uint32_t nameHash(const std::string& name, uint32_t salt) {
    uint32_t h = 2166136261u ^ salt;
    for (unsigned char c : name) {
        h = (h ^ c) * 16777619u;
    }
    // The closing shifts and multiply spread high bits into low ones, which matters because
    // callers take small remainders and single bits of the result.
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h;
}

// Equal temperament: 12 gives 880 Hz, -9 gives about 261.6 Hz.
double noteHz(int semitonesFromA4) {
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

// Attack/decay envelope over one note, 0 at both ends so notes never click.
double envelope(double t, double length, double attack) {
    if (t < 0 || t >= length) {
        return 0;
    }
    double a = std::min(1.0, t / attack);
    // The release lasts 30 ms, or half the note when it is shorter than 60 ms. The early return
    // above also keeps a zero length from reaching these divisions.
    double release = std::min(1.0, (length - t) / std::min(0.03, length / 2));
    return a * release * std::exp(-2.5 * t / length);
}

// Sounds are summed, so overlapping ones may go well past 1.0 here; toPcm() brings the total back
// into range.
struct Mixer {
    std::vector<double> buffer;
    explicit Mixer(int samples) : buffer(static_cast<size_t>(samples), 0.0) {}

    // Times are in seconds. The pitch glides linearly from hz to hz * (1 + bend), so 500 Hz with a
    // bend of 1.5 ends near 1250 Hz.
    void tone(double start, double length, double hz, double gain, double attack = 0.005,
              double bend = 0, int harmonics = 1) {
        int first = static_cast<int>(start * ToneSynth::kSampleRate);
        int count = static_cast<int>(length * ToneSynth::kSampleRate);
        double phase = 0;
        for (int i = 0; i < count; ++i) {
            size_t at = static_cast<size_t>(first + i);
            // A note running past the end is cut off here; without this check it would write
            // outside the buffer.
            if (at >= buffer.size()) {
                break;
            }
            double t = static_cast<double>(i) / ToneSynth::kSampleRate;
            double f = hz * (1 + bend * t / length);
            // Phase is accumulated step by step because the frequency changes during a bend;
            // computing it from t and the current f would give the wrong pitch.
            phase += 2 * kPi * f / ToneSynth::kSampleRate;
            double v = 0;
            // Overtones at 1/k strength approach a sawtooth, so a higher count sounds buzzier.
            for (int k = 1; k <= harmonics; ++k) {
                v += std::sin(phase * k) / k;
            }
            buffer[at] += gain * envelope(t, length, attack) * v;
        }
    }

    // A hashed noise burst (snares, clicks).
    void noise(double start, double length, double gain, uint32_t seed) {
        int first = static_cast<int>(start * ToneSynth::kSampleRate);
        int count = static_cast<int>(length * ToneSynth::kSampleRate);
        // Xorshift never leaves zero, so the lowest bit is forced on. Seeds 6 and 7 therefore give
        // the same noise.
        uint32_t state = seed | 1u;
        for (int i = 0; i < count; ++i) {
            size_t at = static_cast<size_t>(first + i);
            if (at >= buffer.size()) {
                break;
            }
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            double v = (static_cast<double>(state) / 4294967295.0) * 2 - 1;
            double t = static_cast<double>(i) / ToneSynth::kSampleRate;
            buffer[at] += gain * envelope(t, length, 0.001) * v;
        }
    }

    std::vector<int16_t> toPcm() const {
        // The tiny starting peak avoids dividing by zero on a silent buffer. Otherwise the loudest
        // sample lands at about 22937, so gains only set the balance within one sound, not its
        // final loudness.
        double peak = 1e-9;
        for (double v : buffer) {
            peak = std::max(peak, std::fabs(v));
        }
        double scale = 0.7 * 32767.0 / peak;
        std::vector<int16_t> out(buffer.size());
        for (size_t i = 0; i < buffer.size(); ++i) {
            out[i] = static_cast<int16_t>(std::lround(buffer[i] * scale));
        }
        return out;
    }
};

void tune(Mixer& mix, const std::string& name, double seconds) {
    // Pentatonic melody over a four-chord bass; the piece is a whole number of bars and every
    // note ends inside it, so the file loops without a seam.
    const int scale[] = {0, 2, 4, 7, 9, 12, 14, 16};
    int key = static_cast<int>(nameHash(name, 1) % 7) - 9;  // C4 .. F#4 region
    double beat = 0.5 - (nameHash(name, 2) % 3) * 0.05;
    int beats = static_cast<int>(seconds / beat);
    const int progression[] = {0, -3, 5, 7};
    for (int b = 0; b < beats; ++b) {
        double start = b * beat;
        // The chord changes every four beats and the cycle repeats after 16: beat 9 gives index 2,
        // a shift of 5 semitones.
        int chord = progression[(b / 4) % 4];
        if (b % 2 == 0) {
            mix.tone(start, beat * 1.9, noteHz(key - 24 + chord), 0.35, 0.01, 0, 2);
        }
        uint32_t h = nameHash(name, 100 + static_cast<uint32_t>(b));
        // About one beat in five has no melody note; the bass and the tick carry on.
        if (h % 5 != 0) {
            int degree = scale[h % 8];
            // Different bits of one hash choose the pitch, the length and the second note. A
            // half-beat note leaves room for that second one.
            double length = (h & 0x100) ? beat : beat * 0.5;
            mix.tone(start, length * 0.95, noteHz(key + degree + chord % 12), 0.3, 0.008, 0, 3);
            if (length < beat) {
                int second = scale[(h >> 12) % 8];
                mix.tone(start + beat * 0.5, beat * 0.45, noteHz(key + second), 0.25, 0.008, 0, 3);
            }
        }
        mix.noise(start, 0.04, b % 4 == 2 ? 0.12 : 0.05, h);
    }
}

void voice(Mixer& mix, const std::string& name, double seconds) {
    // Syllables of a buzzy tone with a moving pitch: reads as speech-like babble.
    double t = 0.02;
    double base = 260 + nameHash(name, 3) % 120;
    uint32_t i = 0;
    while (t < seconds - 0.12) {
        uint32_t h = nameHash(name, 200 + i++);
        // The loop condition leaves more than 0.1 s here, so the length stays positive and the
        // syllable stops 20 ms before the end. Below 0.14 s no syllable fits and the result is
        // silence.
        double length = std::min(0.09 + (h % 100) / 1000.0 * 1.2, seconds - t - 0.02);
        double pitch = base * (0.85 + (h >> 8) % 40 / 100.0);
        double bend = ((h >> 16) % 2 ? 0.15 : -0.12);
        mix.tone(t, length, pitch, 0.4, 0.015, bend, 5);
        t += length + 0.02 + (h >> 20) % 40 / 1000.0;
    }
}

}  // namespace

std::optional<std::vector<int16_t>> ToneSynth::synthesise(const std::string& look,
                                                          const std::string& name, int durationMs) {
    double seconds = durationMs / 1000.0;
    Mixer mix(static_cast<int>(seconds * kSampleRate));
    if (look == "click") {
        mix.noise(0, 0.015, 0.5, nameHash(name, 4));
        mix.tone(0, seconds, 1800, 0.6, 0.001, -0.3);
    } else if (look == "pop") {
        mix.tone(0, seconds, 500, 0.8, 0.002, 1.5, 2);
    } else if (look == "buzz") {
        mix.tone(0, seconds * 0.45, 140, 0.7, 0.005, 0, 7);
        mix.tone(seconds * 0.5, seconds * 0.45, 120, 0.7, 0.005, 0, 7);
    } else if (look == "chime") {
        int root = static_cast<int>(nameHash(name, 5) % 5) + 3;
        // Root, fifth and octave enter one after another and all ring to the end.
        mix.tone(0, seconds, noteHz(root), 0.5, 0.003, 0, 2);
        mix.tone(seconds * 0.15, seconds * 0.85, noteHz(root + 7), 0.4, 0.003, 0, 2);
        mix.tone(seconds * 0.3, seconds * 0.7, noteHz(root + 12), 0.35, 0.003, 0, 2);
    } else if (look == "sparkle") {
        for (int k = 0; k < 6; ++k) {
            // The last note starts at 5/8 and lasts 1/3 of the duration, ending at 23/24, so none
            // is cut off.
            mix.tone(k * seconds / 8, seconds / 3, noteHz(15 + 3 * k), 0.3, 0.002);
        }
    } else if (look == "sweep") {
        mix.tone(0, seconds, 300, 0.6, 0.05, 3.0, 3);
        mix.noise(0, seconds, 0.08, nameHash(name, 6));
    } else if (look == "tune") {
        tune(mix, name, seconds);
    } else if (look == "voice") {
        voice(mix, name, seconds);
    } else if (look == "meow") {
        double pitch = 600 + nameHash(name, 7) % 200;
        // Rise, then fall, overlapping briefly: a pitch of 600 climbs to 840, then the second tone
        // drops from 780 to 429.
        mix.tone(0, seconds * 0.5, pitch, 0.5, 0.03, 0.4, 4);
        mix.tone(seconds * 0.45, seconds * 0.5, pitch * 1.3, 0.5, 0.01, -0.45, 4);
    } else {
        // Only an unknown look gives nullopt; a zero duration with a known look gives an empty
        // vector.
        return std::nullopt;
    }
    return mix.toPcm();
}

std::optional<std::string> ToneSynth::encodeMp3(const std::vector<int16_t>& samples) {
    struct CloseLame {
        void operator()(lame_global_flags* flags) const { lame_close(flags); }
    };
    std::unique_ptr<lame_global_flags, CloseLame> lame(lame_init());
    if (!lame) {
        return std::nullopt;
    }
    lame_set_num_channels(lame.get(), 1);
    lame_set_in_samplerate(lame.get(), kSampleRate);
    lame_set_out_samplerate(lame.get(), kSampleRate);
    lame_set_mode(lame.get(), MONO);
    lame_set_brate(lame.get(), kBitrateKbps);
    lame_set_VBR(lame.get(), vbr_off);
    lame_set_quality(lame.get(), 5);
    // Without the VBR tag and ID3 tags the output holds just audio frames, and no header frame has
    // to be filled in afterwards.
    lame_set_bWriteVbrTag(lame.get(), 0);
    lame_set_write_id3tag_automatic(lame.get(), 0);
    // This must follow all the setters and precede encoding, since it is what applies the
    // settings.
    if (lame_init_params(lame.get()) < 0) {
        engine::logError("mp3: encoder settings refused");
        return std::nullopt;
    }
    // LAME's worst case is 1.25 bytes per sample plus 7200; the second 7200 is room for the flush.
    std::vector<unsigned char> out(samples.size() * 5 / 4 + 7200 * 2);
    std::vector<int16_t> pcm = samples;  // the encoder wants writable buffers
    int written =
        lame_encode_buffer(lame.get(), pcm.data(), pcm.data(), static_cast<int>(pcm.size()),
                           out.data(), static_cast<int>(out.size()));
    if (written < 0) {
        engine::logError("mp3: encoding failed (%d)", written);
        return std::nullopt;
    }
    // The encoder holds back samples until a frame is full, so without the flush the end of the
    // sound would be lost. Its bytes go right after those already written.
    int tail =
        lame_encode_flush(lame.get(), out.data() + written, static_cast<int>(out.size()) - written);
    if (tail < 0) {
        engine::logError("mp3: flushing failed (%d)", tail);
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(out.data()),
                       static_cast<size_t>(written + tail));
}

}  // namespace assetpack
