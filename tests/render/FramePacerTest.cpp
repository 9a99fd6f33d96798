#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/platform/FramePacer.h"

namespace {

// Time that moves only by sleeping or by the frame's own work.
class VirtualPacerTime final : public engine::PacerTime {
  public:
    double now() const override { return now_; }
    void sleepFor(double seconds) override {
        slept.push_back(seconds);
        now_ += seconds;
    }
    void work(double seconds) { now_ += seconds; }
    std::vector<double> slept;

  private:
    double now_ = 100;
};

constexpr double kFrame = 1.0 / 60.0;

TEST(FramePacer, FillsEachFrameUpToTheInterval) {
    auto time = std::make_shared<VirtualPacerTime>();
    engine::FramePacer pacer(kFrame, time);
    EXPECT_DOUBLE_EQ(pacer.waitForNextFrame(), kFrame);  // first frame: no wait
    EXPECT_TRUE(time->slept.empty());
    for (int i = 0; i < 5; ++i) {
        time->work(0.004);
        EXPECT_NEAR(pacer.waitForNextFrame(), kFrame, 1e-9);
    }
    ASSERT_EQ(time->slept.size(), 5u);
    EXPECT_NEAR(time->slept[0], kFrame - 0.004, 1e-9);
    EXPECT_NEAR(time->now(), 100 + 5 * kFrame, 1e-9);  // no drift over frames
}

TEST(FramePacer, ALateFrameMovesTheScheduleInsteadOfCatchingUp) {
    auto time = std::make_shared<VirtualPacerTime>();
    engine::FramePacer pacer(kFrame, time);
    pacer.waitForNextFrame();
    time->work(0.1);  // a hitch of six frames
    EXPECT_NEAR(pacer.waitForNextFrame(), 0.1, 1e-9);
    time->work(0.001);
    // The next frame still waits for a whole interval after the late one, not zero.
    EXPECT_NEAR(pacer.waitForNextFrame(), kFrame, 1e-9);
    EXPECT_NEAR(time->slept.back(), kFrame - 0.001, 1e-9);
}

TEST(FramePacer, ResetAfterAStopStartsWithOneInterval) {
    auto time = std::make_shared<VirtualPacerTime>();
    engine::FramePacer pacer(kFrame, time);
    pacer.waitForNextFrame();
    time->work(300);  // the app was in the background
    pacer.reset();
    EXPECT_DOUBLE_EQ(pacer.waitForNextFrame(), kFrame);
    pacer.setInterval(1.0 / 30.0);
    time->work(0.01);
    EXPECT_NEAR(pacer.waitForNextFrame(), kFrame, 1e-9);  // this deadline was set at 1/60
    time->work(0.01);
    EXPECT_NEAR(pacer.waitForNextFrame(), 1.0 / 30.0, 1e-9);
}

}  // namespace
