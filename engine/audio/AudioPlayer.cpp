#include "engine/audio/AudioPlayer.h"

#include "engine/audio/SilentAudioBackend.h"
#include "engine/base/Log.h"
#include "engine/runtime/Runtime.h"

namespace engine {

AudioPlayer::AudioPlayer() : backend_(std::make_unique<SilentAudioBackend>()) {}

AudioPlayer& AudioPlayer::shared() {
    return Runtime::current().audio();
}

AudioBackend& AudioPlayer::openDevice(const std::vector<std::string>& drivers) {
    // The old device must close before SDL_mixer can open again.
    backend_ = std::make_unique<SilentAudioBackend>();
    // On failure open() has logged why, and silence stays.
    if (auto device = SdlAudioBackend::open(drivers)) {
        logDebug("audio: %s", device->description().c_str());
        backend_ = std::move(device);
    }
    return *backend_;
}

void AudioPlayer::setBackend(std::unique_ptr<AudioBackend> backend) {
    backend_ = backend ? std::move(backend) : std::make_unique<SilentAudioBackend>();
}

}  // namespace engine
