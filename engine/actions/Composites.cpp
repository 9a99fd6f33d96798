/*
 * Actions made of other actions: in order, side by side or repeated. Each owns its children, names
 * itself as their owner and drives them from its own advance(), whose result is the time left
 * unused, so that time can flow on to whatever runs next. A child may stop the whole tree while it
 * is being stepped, so halted() is checked after each child step before anything else is touched.
 */
#include "engine/actions/Composites.h"

#include <algorithm>
#include <cassert>

#include "engine/scene/Node.h"

namespace engine {

// --- Sequence --------------------------------------------------------------------------------

Sequence::Sequence(std::vector<ActionPtr> actions) : actions_(std::move(actions)) {
    // With nulls gone, the other methods can dereference each entry without a check.
    std::erase(actions_, nullptr);
    for (auto& a : actions_) {
        a->setOwner(this);
    }
}

double Sequence::duration() const {
    double sum = 0;
    for (const auto& a : actions_) {
        sum += a->duration();
    }
    return sum;
}

void Sequence::start(Node& node) {
    Action::start(node);
    index_ = 0;
    // Only the first action starts here; each later one starts when its turn comes, so it captures
    // the values its predecessor left behind.
    if (!actions_.empty()) {
        actions_[0]->start(node);
    }
}

double Sequence::advance(double dt) {
    if (done()) {
        return dt;
    }
    // With dt 0.5 and actions of 0.3 and 0.4 seconds, the first returns 0.2, the second starts and
    // gets that 0.2, and the sequence waits for the next frame.
    while (index_ < actions_.size()) {
        Action& current = *actions_[index_];
        double left = current.advance(dt);
        if (halted()) {
            return 0;  // a step stopped us (a callback, or the node went away)
        }
        if (!current.done()) {
            return 0;
        }
        ++index_;
        if (index_ < actions_.size()) {
            actions_[index_]->start(*target());
        }
        dt = left;
    }
    finish();
    return dt;
}

// --- Spawn -----------------------------------------------------------------------------------

Spawn::Spawn(std::vector<ActionPtr> actions) : actions_(std::move(actions)) {
    std::erase(actions_, nullptr);
    for (auto& a : actions_) {
        a->setOwner(this);
    }
}

double Spawn::duration() const {
    double longest = 0;
    for (const auto& a : actions_) {
        longest = std::max(longest, a->duration());
    }
    return longest;
}

void Spawn::start(Node& node) {
    Action::start(node);
    elapsed_ = 0;
    for (auto& a : actions_) {
        a->start(node);
    }
}

double Spawn::advance(double dt) {
    if (done()) {
        return dt;
    }
    // Spawn keeps its own clock because the children's leftovers are ignored. For children of 1
    // and 2 seconds, ending at 2.1 returns 0.1.
    elapsed_ += dt;
    bool allDone = true;
    for (auto& a : actions_) {
        if (!a->done()) {
            a->advance(dt);
            if (halted()) {
                return 0;
            }
            allDone = allDone && a->done();
        }
    }
    if (!allDone) {
        return 0;
    }
    finish();
    // Children may end a hair early within the time epsilon, so the difference is kept from going
    // negative.
    return std::max(0.0, elapsed_ - duration());
}

// --- Repeat ----------------------------------------------------------------------------------

Repeat::Repeat(ActionPtr action, uint64_t times) : Repeat(std::move(action), times, false) {}

// When `forever` is set, `times` is not consulted, which is why RepeatForever can pass 0.
Repeat::Repeat(ActionPtr action, uint64_t times, bool forever)
    : action_(std::move(action)), times_(times), forever_(forever) {
    assert(action_ && "Repeat: give it an action to repeat");
    if (action_) {
        action_->setOwner(this);
    }
}

double Repeat::duration() const {
    if (forever_) {
        return kForever;
    }
    return action_ ? action_->duration() * static_cast<double>(times_) : 0;
}

void Repeat::start(Node& node) {
    Action::start(node);
    count_ = 0;
    if (action_) {
        action_->start(node);
    }
}

double Repeat::advance(double dt) {
    if (done()) {
        return dt;
    }
    if (!action_ || (!forever_ && times_ == 0)) {
        finish();
        return dt;
    }
    // One frame can cover several rounds: a 0.3 second action stepped by 0.7 completes two rounds
    // and puts about 0.1 into the third.
    for (;;) {
        double left = action_->advance(dt);
        if (halted()) {
            return 0;
        }
        if (!action_->done()) {
            return 0;
        }
        ++count_;
        if (!forever_ && count_ >= times_) {
            finish();
            return left;
        }
        action_->start(*target());
        // An action without length hands back all its time, so going round again could loop
        // without end within one frame.
        if (action_->duration() <= 0) {
            return 0;
        }
        dt = left;
    }
}

}  // namespace engine
