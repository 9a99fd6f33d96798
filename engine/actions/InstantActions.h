#pragma once

#include <functional>

#include "engine/actions/TimedAction.h"

namespace engine {

// Runs a callable. It runs inside the frame step, never inside the call that started it.
class CallBack : public InstantAction {
  public:
    explicit CallBack(std::function<void()> call) : call_(std::move(call)) {}

  protected:
    void run(Node&) override {
        if (call_) {
            call_();
        }
    }

  private:
    std::function<void()> call_;
};

// Removes the node from its parent, with clean-up (its other actions stop too).
class RemoveSelf : public InstantAction {
  protected:
    void run(Node& target) override { target.removeFromParent(true); }
};

class FlipX : public InstantAction {
  public:
    explicit FlipX(bool on) : on_(on) {}

  protected:
    void run(Node& target) override { target.setFlipX(on_); }

  private:
    bool on_;
};

class FlipY : public InstantAction {
  public:
    explicit FlipY(bool on) : on_(on) {}

  protected:
    void run(Node& target) override { target.setFlipY(on_); }

  private:
    bool on_;
};

class SetVisible : public InstantAction {
  public:
    explicit SetVisible(bool on) : on_(on) {}

  protected:
    void run(Node& target) override { target.setVisible(on_); }

  private:
    bool on_;
};

}  // namespace engine
