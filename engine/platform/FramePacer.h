#pragma once

#include <memory>

namespace engine {

// Monotonic seconds and a way to wait; the real one reads the steady clock and sleeps, tests
// install a virtual one that only moves when told.
class PacerTime {
  public:
    virtual ~PacerTime() = default;
    virtual double now() const = 0;
    virtual void sleepFor(double seconds) = 0;
};

class SteadyPacerTime final : public PacerTime {
  public:
    double now() const override;
    void sleepFor(double seconds) override;
};

// Keeps the frame loop at a fixed rate when vsync is missing (Xvfb, offscreen) or slower
// than asked. A frame that runs late moves the schedule on instead of being caught up.
class FramePacer {
  public:
    explicit FramePacer(double intervalSeconds = 1.0 / 60.0,
                        std::shared_ptr<PacerTime> time = std::make_shared<SteadyPacerTime>());

    void setInterval(double seconds);
    double interval() const { return interval_; }
    // Waits until the next frame is due; returns the seconds since the previous frame began
    // (one interval for the first frame after construction or reset()).
    double waitForNextFrame();
    // Forgets the schedule, for a loop that was stopped and starts again.
    void reset();

  private:
    double interval_;
    std::shared_ptr<PacerTime> time_;
    bool started_ = false;
    double last_ = 0;
    double next_ = 0;
};

}  // namespace engine
