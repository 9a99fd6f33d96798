#pragma once

#include "engine/scene/Action.h"
#include "engine/scene/Node.h"

namespace engine {

// An action that moves from 0 to 1 over a fixed number of seconds (0: at the first frame it is
// stepped). It applies progress 1 exactly when it ends, so end values are exact.
class TimedAction : public Action {
  public:
    explicit TimedAction(double seconds) : duration_(seconds > 0 ? seconds : 0) {}
    double duration() const override { return duration_; }
    void start(Node& target) override;
    double advance(double dt) override;

  protected:
    // Captures start values from the target.
    virtual void begin(Node& /*target*/) {}
    // Applies progress 0..1 to the target.
    virtual void apply(Node& target, float progress) = 0;
    // Seconds since the start, at most the duration.
    double elapsed() const { return elapsed_ < duration_ ? elapsed_ : duration_; }

  private:
    double duration_;
    double elapsed_ = 0;
};

// An action that does its thing once, on the first frame it is stepped, and uses no time.
class InstantAction : public Action {
  public:
    double duration() const override { return 0; }
    double advance(double dt) override;

  protected:
    virtual void run(Node& target) = 0;
};

}  // namespace engine
