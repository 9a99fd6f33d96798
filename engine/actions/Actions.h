/*
 * Each maker allocates one action and hands it over as an ActionPtr, so chains can be written as
 * nested calls. Nothing runs here: an action begins when it is started on a node, and tweens that
 * need a start value read it then. The makers that take other actions become the owners of what
 * they are given.
 */
#pragma once

// Short makers for every action, for building chains such as
//   node->runAction(sequence(fadeIn(1.0), callBack([this] { next(); }), removeSelf()));

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/actions/Animate.h"
#include "engine/actions/Composites.h"
#include "engine/actions/InstantActions.h"
#include "engine/actions/Tweens.h"

namespace engine {

inline ActionPtr delay(double seconds) {
    return std::make_unique<Delay>(seconds);
}
inline ActionPtr fadeIn(double seconds) {
    return std::make_unique<FadeTo>(seconds, 255);
}
inline ActionPtr fadeOut(double seconds) {
    return std::make_unique<FadeTo>(seconds, 0);
}
inline ActionPtr fadeTo(double seconds, uint8_t opacity) {
    return std::make_unique<FadeTo>(seconds, opacity);
}
inline ActionPtr moveTo(double seconds, Vec2 to) {
    return std::make_unique<MoveTo>(seconds, to);
}
// The end point is worked out from the position at each start, so repeat(moveBy(1.0, {10, 0}), 3)
// ends 30 to the right.
inline ActionPtr moveBy(double seconds, Vec2 delta) {
    return std::make_unique<MoveBy>(seconds, delta);
}
inline ActionPtr scaleTo(double seconds, float scale) {
    return std::make_unique<ScaleTo>(seconds, scale, scale);
}
inline ActionPtr scaleTo(double seconds, float sx, float sy) {
    return std::make_unique<ScaleTo>(seconds, sx, sy);
}
inline ActionPtr tintTo(double seconds, Color3B color) {
    return std::make_unique<TintTo>(seconds, color);
}
inline ActionPtr progressFromTo(double seconds, float fromPercent, float toPercent) {
    return std::make_unique<ProgressFromTo>(seconds, fromPercent, toPercent);
}
inline ActionPtr waveGrid(double seconds, WaveSettings settings) {
    return std::make_unique<WaveGrid>(seconds, settings);
}
inline ActionPtr animate(Animation animation) {
    return std::make_unique<Animate>(std::move(animation));
}
inline ActionPtr callBack(std::function<void()> call) {
    return std::make_unique<CallBack>(std::move(call));
}
inline ActionPtr removeSelf() {
    return std::make_unique<RemoveSelf>();
}
inline ActionPtr flipX(bool on) {
    return std::make_unique<FlipX>(on);
}
inline ActionPtr flipY(bool on) {
    return std::make_unique<FlipY>(on);
}
inline ActionPtr show() {
    return std::make_unique<SetVisible>(true);
}
inline ActionPtr hide() {
    return std::make_unique<SetVisible>(false);
}

// With `times` 0 it finishes on its first step without stepping the action.
inline ActionPtr repeat(ActionPtr action, uint64_t times) {
    return std::make_unique<Repeat>(std::move(action), times);
}
// It does not end by itself, so an action placed after it in a sequence does not get its turn.
inline ActionPtr repeatForever(ActionPtr action) {
    return std::make_unique<RepeatForever>(std::move(action));
}

// Takes the actions one by one, as a braced initializer list would copy them instead of moving
// them. An ActionPtr held in a variable is passed with std::move. Null entries are dropped later
// by the Sequence constructor. For example, sequence(delay(1.0), fadeOut(0.5)) lasts 1.5 seconds.
template <class... A>
ActionPtr sequence(A&&... actions) {
    std::vector<ActionPtr> list;
    list.reserve(sizeof...(actions));
    (list.push_back(std::forward<A>(actions)), ...);
    return std::make_unique<Sequence>(std::move(list));
}

// Same hand-over as sequence(), but the longest action sets the length: a delay of 1.0 beside a
// fade of 0.5 lasts 1.0 second.
template <class... A>
ActionPtr spawn(A&&... actions) {
    std::vector<ActionPtr> list;
    list.reserve(sizeof...(actions));
    (list.push_back(std::forward<A>(actions)), ...);
    return std::make_unique<Spawn>(std::move(list));
}

}  // namespace engine
