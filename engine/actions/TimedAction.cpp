/*
 * Clocks a timed action up to its exact end and runs an instant one once; both return the frame
 * time they did not use.
 */
#include "engine/actions/TimedAction.h"

#include <algorithm>

namespace engine {

void TimedAction::start(Node& node) {
    Action::start(node);
    elapsed_ = 0;
    begin(node);
}

double TimedAction::advance(double dt) {
    if (done()) {
        return dt;
    }
    elapsed_ += dt;
    if (elapsed_ + kTimeEpsilon >= duration_) {
        apply(*target(), 1.0f);
        finish();
        return std::max(0.0, elapsed_ - duration_);
    }
    apply(*target(), static_cast<float>(elapsed_ / duration_));
    return 0;
}

double InstantAction::advance(double dt) {
    if (!done()) {
        // Finished first, because run() may remove the node; afterwards no member is touched.
        finish();
        run(*target());
    }
    return dt;
}

}  // namespace engine
