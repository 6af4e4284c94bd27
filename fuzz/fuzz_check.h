// A property check inside a fuzz target: a failed one stops the run like a crash, with the input.
#pragma once

inline void check(bool ok) {
  if (!ok) __builtin_trap();
}
