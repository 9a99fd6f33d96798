// The play bot a frame at a time, as the browser plays it between its animation frames.
#include <regex>
#include <string>
#include <vector>

#include "host/driver/PlayBot.h"
#include "tests/shell/ShellFixture.h"

namespace {

using shell_testing::ShellTest;

class PlayBotStepTest : public ShellTest {
  protected:
    // A new game with the game's and the bot's randomness fixed; `framesRun` counts the
    // session's frames.
    void startNewGame(const std::string& folder) {
        SessionOptions o = options();
        o.dataDir = folder;
        o.randomSeed = 7;
        o.automated = true;
        o.frameTimer = [this](double) { ++framesRun; };
        start(o);
    }
    static BotOptions botOptions() {
        BotOptions b;
        b.laps = 1;
        b.quitAfterClear = 1;
        b.seed = 11;
        return b;
    }
    // The lines without their wall-clock seconds, which differ from run to run.
    static std::vector<std::string> withoutWallTime(const std::vector<std::string>& lines) {
        static const std::regex wall(R"([0-9.]+ s wall)");
        std::vector<std::string> out;
        for (const std::string& line : lines) {
            out.push_back(std::regex_replace(line, wall, "- s wall"));
        }
        return out;
    }

    long framesRun = 0;
};

TEST_F(PlayBotStepTest, SteppedItRunsOneFramePerStepAndPlaysAsTheWholeRunDoes) {
    std::vector<std::string> whole;
    startNewGame(data.path());
    {
        PlayBot bot(*session, botOptions(), [&](const std::string& l) { whole.push_back(l); });
        ASSERT_FALSE(bot.run()) << (whole.empty() ? "" : whole.back());
    }
    session.reset();

    testing_support::TempDir second;
    std::vector<std::string> stepped;
    startNewGame(second.path());
    framesRun = 0;
    PlayBot bot(*session, botOptions(), [&](const std::string& l) { stepped.push_back(l); });
    bot.begin();
    ASSERT_EQ(stepped.size(), 1U) << "begin() reports the seed";
    long steps = 0;
    bool playing = true;
    while (playing) {
        const long before = framesRun;
        playing = bot.step();
        ++steps;
        ASSERT_LE(framesRun - before, 1) << "step " << steps << " ran more than one frame";
    }
    EXPECT_FALSE(bot.result());
    EXPECT_GT(framesRun, 600) << "it played";
    EXPECT_FALSE(bot.step()) << "nothing more once it has ended";
    EXPECT_EQ(withoutWallTime(stepped), withoutWallTime(whole));

    const long ended = framesRun;
    bot.step();
    EXPECT_EQ(framesRun, ended);
    session.reset();  // it saves into its folder on quitting
}

}  // namespace
