#pragma once

#include <string>

// Music, sound effects and voices for every screen, honouring the player's settings:
// "key_sound" (music) and "key_se" (effects and voices), each on only when exactly 1
// (default 1). Remembers which music should be playing, so that switching music back on
// resumes the right piece and re-entering a screen with the same music does not restart it.
class AudioManager {
public:
    // The runtime's one manager, made on first use and ended with the runtime.
    static AudioManager& getInstance();

    // Does nothing when name is the current music (audible or not); otherwise stores it and,
    // with music on, plays it looping in place of what was playing.
    void playBGM(const std::string& name);
    // With music on, plays the current music from its beginning, looping.
    void restartBGM();
    // Stops the music; the current name stays.
    void stopBGM();
    void playSE(const std::string& name);
    void playVOICE(const std::string& name);

    const std::string& currentBGM() const { return bgm_; }

private:
    AudioManager() = default;
    std::string bgm_;
};
