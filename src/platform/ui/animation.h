// View animations. Model values take their end value at once; while a block is open, each change
// of a view's alpha, centre or bounds is recorded on the view (from, to, start, duration) so that a
// window can interpolate what it shows. Completions run on the main loop after the duration.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace velk::platform::ui {

// Opens a named block (the platform's default duration, 0.2 s, until set).
void beginAnimations(const std::string& name);
void setAnimationDuration_ms(int64_t duration_ms);
// Closes the innermost block.
void commitAnimations();

// Runs changes inside a block of that duration; completion(true) runs duration_ms later.
void animate(int64_t duration_ms, const std::function<void()>& changes,
             std::function<void(bool finished)> completion = {});

// The innermost open block, or null.
struct AnimationBlock {
  std::string name;
  int64_t duration_ms = 200;
};
const AnimationBlock* currentAnimationBlock();

}  // namespace velk::platform::ui
