/*
 * Holds a loop to a fixed interval by sleeping until a stored due time, with the steady clock as
 * one source of that time.
 */
#include "engine/platform/FramePacer.h"

#include <chrono>
#include <thread>

namespace engine {

double SteadyPacerTime::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SteadyPacerTime::sleepFor(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

FramePacer::FramePacer(double intervalSeconds, std::shared_ptr<PacerTime> time)
    : interval_(intervalSeconds > 0 ? intervalSeconds : 1.0 / 60.0), time_(std::move(time)) {}

void FramePacer::setInterval(double seconds) {
    if (seconds > 0) {
        interval_ = seconds;
    }
}

void FramePacer::reset() {
    started_ = false;
}

double FramePacer::waitForNextFrame() {
    double now = time_->now();
    if (!started_) {
        started_ = true;
        last_ = now;
        next_ = now + interval_;
        return interval_;
    }
    if (now < next_) {
        time_->sleepFor(next_ - now);
        now = time_->now();
    }
    double elapsed = now - last_;
    last_ = now;
    // Stepping from the due time rather than from now keeps oversleep from adding up: due at 1.000
    // and woken at 1.002, a 0.016 interval gives 1.016.
    next_ += interval_;
    // Late by a whole interval or more, the schedule restarts from now.
    if (next_ <= now) {
        next_ = now + interval_;
    }
    return elapsed;
}

}  // namespace engine
