#pragma once

#include <cstdint>

#include "engine/actions/TimedAction.h"
#include "engine/scene/GridNode.h"

namespace engine {

class ProgressBar;

// Waits.
class Delay : public TimedAction {
  public:
    using TimedAction::TimedAction;

  protected:
    void apply(Node&, float) override {}
};

// Opacity from its value at the start to `to`.
class FadeTo : public TimedAction {
  public:
    FadeTo(double seconds, uint8_t to) : TimedAction(seconds), to_(to) {}

  protected:
    void begin(Node& target) override { from_ = target.opacity(); }
    void apply(Node& target, float progress) override;

  private:
    uint8_t from_ = 0;
    uint8_t to_;
};

class MoveTo : public TimedAction {
  public:
    MoveTo(double seconds, Vec2 to) : TimedAction(seconds), to_(to) {}

  protected:
    void begin(Node& target) override { from_ = target.position(); }
    void apply(Node& target, float progress) override;

  private:
    Vec2 from_;
    Vec2 to_;
};

class MoveBy : public TimedAction {
  public:
    MoveBy(double seconds, Vec2 delta) : TimedAction(seconds), delta_(delta) {}

  protected:
    void begin(Node& target) override { from_ = target.position(); }
    void apply(Node& target, float progress) override;

  private:
    Vec2 from_;
    Vec2 delta_;
};

class ScaleTo : public TimedAction {
  public:
    ScaleTo(double seconds, float sx, float sy) : TimedAction(seconds), toX_(sx), toY_(sy) {}

  protected:
    void begin(Node& target) override;
    void apply(Node& target, float progress) override;

  private:
    float fromX_ = 1, fromY_ = 1;
    float toX_, toY_;
};

// Colour from its value at the start to `to`.
class TintTo : public TimedAction {
  public:
    TintTo(double seconds, Color3B to) : TimedAction(seconds), to_(to) {}

  protected:
    void begin(Node& target) override { from_ = target.color(); }
    void apply(Node& target, float progress) override;

  private:
    Color3B from_;
    Color3B to_;
};

// A progress bar's percentage from `from` to `to`. On any other node it logs once and waits.
class ProgressFromTo : public TimedAction {
  public:
    ProgressFromTo(double seconds, float from, float to)
        : TimedAction(seconds), from_(from), to_(to) {}

  protected:
    void begin(Node& target) override;
    void apply(Node& target, float progress) override;

  private:
    float from_, to_;
    ProgressBar* bar_ = nullptr;  // the target, when it is one
};

// Runs the wave effect on a grid node for its duration; the grid is flat again at the end.
// On any other node it logs once and waits.
class WaveGrid : public TimedAction {
  public:
    WaveGrid(double seconds, WaveSettings settings) : TimedAction(seconds), settings_(settings) {}

  protected:
    void begin(Node& target) override;
    void apply(Node& target, float progress) override;

  private:
    WaveSettings settings_;
    GridNode* grid_ = nullptr;  // the target, when it is one
};

}  // namespace engine
