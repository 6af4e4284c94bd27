/*
 * Keeps a process-wide stack of open animation blocks, each with a name and a duration. The
 * one-shot animate() calls push a block, run the changes, and pop it again. Code that changes
 * views reads the innermost block through currentAnimationBlock(). When a completion is given, it
 * is scheduled through performAfter for the block's duration, tied to the owner.
 */
#include "platform/ui/animation.h"

#include <vector>

#include "platform/core/runloop.h"
#include "platform/ui/timers.h"

namespace velk::platform::ui {

namespace {
std::vector<AnimationBlock>& stack() {  // main thread only
  static std::vector<AnimationBlock> s;
  return s;
}
}  // namespace

// Each block starts with the 200 ms default.
void beginAnimations(const std::string& name) { stack().push_back(AnimationBlock{name, 200}); }

void setAnimationDuration_ms(int64_t duration_ms) {
  // With no block open, this does nothing. Negative durations are clamped to 0.
  if (!stack().empty()) stack().back().duration_ms = std::max<int64_t>(0, duration_ms);
}

void commitAnimations() {
  // Committing with no open block does nothing, so an extra commit is harmless.
  if (!stack().empty()) stack().pop_back();
}

void animate(int64_t duration_ms, const std::function<void()>& changes) {
  beginAnimations("");
  setAnimationDuration_ms(duration_ms);
  if (changes) changes();
  commitAnimations();
}

void animate(std::weak_ptr<void> owner, int64_t duration_ms, const std::function<void()>& changes,
             std::function<void(bool)> completion) {
  animate(duration_ms, changes);
  // The completion is always called with true. Negative durations are scheduled at 0 ms.
  if (completion)
    performAfter(std::move(owner), std::max<int64_t>(0, duration_ms),
                 [completion = std::move(completion)] { completion(true); });
}

const AnimationBlock* currentAnimationBlock() { return stack().empty() ? nullptr : &stack().back(); }

}  // namespace velk::platform::ui
