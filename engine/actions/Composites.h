#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/Action.h"

namespace engine {

// Runs actions one after another. Time left over when one ends goes to the next on the same
// frame, so instant actions between timed ones take effect on the frame the timed one ends.
class Sequence : public Action {
  public:
    explicit Sequence(std::vector<ActionPtr> actions);
    double duration() const override;
    void start(Node& target) override;
    double advance(double dt) override;

  private:
    std::vector<ActionPtr> actions_;
    std::size_t index_ = 0;
};

// Runs actions side by side; ends when the longest has ended.
class Spawn : public Action {
  public:
    explicit Spawn(std::vector<ActionPtr> actions);
    double duration() const override;
    void start(Node& target) override;
    double advance(double dt) override;

  private:
    std::vector<ActionPtr> actions_;
    double elapsed_ = 0;
};

// Runs an action a number of times (restarting it, so it picks up fresh start values). A
// repeated action that takes no time runs once a frame rather than all its rounds at once.
class Repeat : public Action {
  public:
    Repeat(ActionPtr action, uint64_t times);
    double duration() const override;
    void start(Node& target) override;
    double advance(double dt) override;

  protected:
    Repeat(ActionPtr action, uint64_t times, bool forever);

  private:
    ActionPtr action_;
    uint64_t times_;
    uint64_t count_ = 0;
    bool forever_;
};

// Repeats until stopped (or until its node goes).
class RepeatForever : public Repeat {
  public:
    explicit RepeatForever(ActionPtr action) : Repeat(std::move(action), 0, true) {}
};

}  // namespace engine
