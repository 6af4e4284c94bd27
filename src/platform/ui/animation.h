// View animations. Model values take their end value at once; while a block is open, each change
// of a view's alpha, centre or bounds is recorded on the view (from, to, start, duration) so that a
// window can interpolate what it shows. Completions run on the main loop after the duration, only
// while their owner lives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velk::platform::ui {

// Opens a named block (the platform's default duration, 0.2 s, until set).
void beginAnimations(const std::string& name);
void setAnimationDuration_ms(int64_t duration_ms);
// Closes the innermost block.
void commitAnimations();

// Runs changes inside a block of that duration.
void animate(int64_t duration_ms, const std::function<void()>& changes);
// The same; completion(true) runs duration_ms later unless the owner (weakSelf() of the screen or
// view that animates) is gone by then.
void animate(std::weak_ptr<void> owner, int64_t duration_ms, const std::function<void()>& changes,
             std::function<void(bool finished)> completion);

// The innermost open block, or null.
struct AnimationBlock {
  std::string name;
  int64_t duration_ms = 200;
};
const AnimationBlock* currentAnimationBlock();

}  // namespace velk::platform::ui
