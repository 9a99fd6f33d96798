/*
 * Plays generated sound files through the SDL backend, then checks AudioPlayer without a device
 * and with a recording backend. The file tests share a fixture that writes a WAV tone and a broken
 * file, makes an MP3 of the tone with lame when it can, and points the file search at them. The
 * other tests give AudioPlayer its backend through openDevice or setBackend and look at what it
 * reports. One SDL backend can be open in the process at a time, so a test must let go of its own
 * before another can open.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/audio/AudioPlayer.h"
#include "engine/audio/RecordingAudioBackend.h"
#include "engine/audio/SdlAudioBackend.h"
#include "engine/base/FileUtils.h"
#include "tests/support/TestSupport.h"

using Event = engine::RecordingAudioBackend::Event;

namespace {

// Appends the lowest byte first, whatever the byte order of the machine. A rate of 22050 is 0x5622
// and becomes 22 56 00 00 in four bytes.
void putLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

// A mono 16-bit sine tone as a WAV file.
std::string toneWav(double seconds, int rate = 22050) {
    int samples = static_cast<int>(seconds * rate);
    std::string wav = "RIFF";
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk, 8
    // of the data chunk's head, then two bytes a sample. Three seconds at 22050 give 66150 samples
    // and a size of 132336.
    putLittleEndian(wav, 36 + samples * 2, 4);
    wav += "WAVEfmt ";
    putLittleEndian(wav, 16, 4);
    putLittleEndian(wav, 1, 2);  // PCM
    putLittleEndian(wav, 1, 2);  // mono
    putLittleEndian(wav, rate, 4);
    putLittleEndian(wav, rate * 2, 4);
    putLittleEndian(wav, 2, 2);
    putLittleEndian(wav, 16, 2);
    wav += "data";
    putLittleEndian(wav, samples * 2, 4);
    for (int i = 0; i < samples; ++i) {
        double v = std::sin(2 * M_PI * 440.0 * i / rate) * 8000;
        // Negative samples are sign-extended when widened to 32 bits. The mask keeps the low 16,
        // so -1 is written as ff ff.
        putLittleEndian(wav, static_cast<uint32_t>(static_cast<int16_t>(v)) & 0xffff, 2);
    }
    return wav;
}

// Sound files made for the test: tone.wav, tone.mp3 (when lame is there) and junk.mp3.
class AudioFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        testing_support::writeWholeFile(dir.file("tone.wav"), toneWav(3.0));
        testing_support::writeWholeFile(dir.file("junk.wav"), "this is no sound at all");
        std::string command = "lame --quiet -b 64 '" + dir.file("tone.wav") + "' '" +
                              dir.file("tone.mp3") + "' 2>/dev/null";
        // The MP3 counts as made when the command succeeded and the file is there. A machine
        // without lame gets a non-zero status, and the fixture still sets up for the tests that
        // need just the WAV files.
        haveMp3 = std::system(command.c_str()) == 0 &&
                  engine::FileUtils::isFileExist(dir.file("tone.mp3"));
        engine::FileUtils::setSearchPaths({dir.path()});
    }
    void TearDown() override { engine::FileUtils::setSearchPaths({}); }

    testing_support::TempDir dir;
    bool haveMp3 = false;
};

}  // namespace

TEST_F(AudioFiles, MixerPlaysEffectsAndMusicWavAndMp3) {
    if (!haveMp3) {
        GTEST_SKIP() << "lame is not installed; no MP3 to play";
    }
    auto audio = engine::SdlAudioBackend::open();
    ASSERT_NE(audio, nullptr);
    EXPECT_FALSE(audio->driver().empty());

    EXPECT_TRUE(audio->preloadEffect("tone.wav"));
    EXPECT_TRUE(audio->preloadEffect("tone.mp3"));
    // Preloading must not start a sound, so the count of two further down comes from the
    // playEffect calls alone.
    EXPECT_EQ(audio->playingEffects(), 0);
    audio->playEffect("tone.mp3");
    audio->playEffect("tone.wav");
    // Three seconds of tone: both are still sounding right after being started.
    EXPECT_EQ(audio->playingEffects(), 2);

    EXPECT_FALSE(audio->isMusicPlaying());
    audio->playMusic("tone.mp3", true);
    EXPECT_TRUE(audio->isMusicPlaying());
    audio->playMusic("tone.wav", true);  // replaces
    EXPECT_TRUE(audio->isMusicPlaying());
    audio->stopMusic();
    EXPECT_FALSE(audio->isMusicPlaying());
}

TEST_F(AudioFiles, MissingAndBrokenFilesLogOnceAndPlayNothing) {
    auto audio = engine::SdlAudioBackend::open();
    ASSERT_NE(audio, nullptr);
    testing_support::LogCapture log;
    EXPECT_FALSE(audio->preloadEffect("bgm_se/none.mp3"));
    audio->playEffect("bgm_se/none.mp3");
    audio->playEffect("bgm_se/none.mp3");
    EXPECT_FALSE(audio->preloadEffect("junk.wav"));
    audio->playEffect("junk.wav");
    EXPECT_EQ(audio->playingEffects(), 0);

    audio->playMusic("tone.wav", true);
    ASSERT_TRUE(audio->isMusicPlaying());
    // Asking for music that is not there still stops the old music: it was replaced.
    audio->playMusic("bgm_se/gone.mp3", true);
    audio->playMusic("bgm_se/gone.mp3", true);
    EXPECT_FALSE(audio->isMusicPlaying());

    // This name was asked for three times, once to preload and twice to play, and still has one
    // line. A failed file has to be remembered by name, or a sound missing from the game would log
    // each time it is played.
    EXPECT_EQ(log.count("bgm_se/none.mp3"), 1);
    EXPECT_EQ(log.count("junk.wav"), 1);
    EXPECT_EQ(log.count("bgm_se/gone.mp3"), 1);
    EXPECT_EQ(log.lines().size(), 3u);
}

TEST(Audio, FallsBackToLaterDriversThenToSilence) {
    {
        testing_support::LogCapture log;
        auto audio = engine::SdlAudioBackend::open({"nosuchdriver", "dummy"});
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->driver(), "dummy");
        EXPECT_EQ(log.count("nosuchdriver"), 1);
        EXPECT_EQ(log.lines().size(), 1u);

        // SDL_mixer is one per process.
        EXPECT_EQ(engine::SdlAudioBackend::open(), nullptr);
        EXPECT_EQ(log.count("already open"), 1);
    }
    testing_support::LogCapture log;
    engine::AudioPlayer player;
    auto& backend = player.openDevice({"nosuchdriver", "nosuchdriver2"});
    EXPECT_EQ(backend.description(), "silent");
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.count("no audio device"), 1);
    player.playEffect("bgm_se/btn.mp3");  // heard by nobody, harmless
    player.playMusic("bgm_se/main.mp3");
    EXPECT_FALSE(player.isMusicPlaying());

    // The real device opens again once the failed attempts are over.
    EXPECT_NE(player.openDevice().description(), "silent");
}

TEST(Audio, RecordingBackendSeesWhatWasPlayed) {
    engine::AudioPlayer player;
    auto recording = std::make_unique<engine::RecordingAudioBackend>();
    // The reference is taken before the move, since the unique_ptr is empty afterwards. The player
    // owns the backend from then on, so the record has to be read before setBackend(nullptr)
    // replaces it.
    auto& record = *recording;
    player.setBackend(std::move(recording));
    player.preloadEffect("bgm_se/btn.mp3");
    player.playMusic("bgm_se/main.mp3");
    player.playEffect("bgm_se/btn.mp3");
    player.playMusic("bgm_se/title.mp3", false);
    EXPECT_EQ(record.currentMusic(), "bgm_se/title.mp3");
    player.stopMusic();
    EXPECT_FALSE(player.isMusicPlaying());

    // The last field is the loop flag. main.mp3 was played without one and is recorded as true, so
    // music loops unless told otherwise; title.mp3 passed false.
    std::vector<Event> expected = {
        {Event::Kind::PreloadEffect, "bgm_se/btn.mp3", false},
        {Event::Kind::PlayMusic, "bgm_se/main.mp3", true},
        {Event::Kind::PlayEffect, "bgm_se/btn.mp3", false},
        {Event::Kind::PlayMusic, "bgm_se/title.mp3", false},
        {Event::Kind::StopMusic, "", false},
    };
    EXPECT_EQ(record.events(), expected);
    EXPECT_TRUE(record.isPreloaded("bgm_se/btn.mp3"));
    EXPECT_EQ(record.playedEffects(), std::vector<std::string>{"bgm_se/btn.mp3"});

    player.setBackend(nullptr);
    EXPECT_EQ(player.backend().description(), "silent");
}
