// The sound library on a machine that has no card for it: the game's own warning, and nothing
// the library prints of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/audio/SdlAudioBackend.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(SoundCard, WithoutACardTheLibraryPrintsNothingAndTheGameWarnsOnce) {
    testing_support::TempDir folder;
    // A configuration whose only device is a card that is not there, as on a machine without
    // one; read by the library on its first use in this process.
    const std::string config = folder.file("asound.conf");
    std::ofstream(config) << "pcm.!default { type hw card { @func card_inum card 29 } }\n";
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);

    const std::string errors = folder.file("stderr.txt");
    fflush(stderr);
    const int saved = dup(2);
    const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    close(file);
    std::unique_ptr<engine::SdlAudioBackend> backend;
    {
        testing_support::LogCapture log;
        backend = engine::SdlAudioBackend::open({"alsa"});
        EXPECT_EQ(log.count("audio: no audio device could be opened"), 1);
    }
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    unsetenv("ALSA_CONFIG_PATH");

    EXPECT_EQ(backend, nullptr);
    std::ifstream in(errors);
    const std::string printed((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
}

}  // namespace
