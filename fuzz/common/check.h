// A fuzz target's own assertion: traps, so libFuzzer (and the replay driver)
// report the input that broke it, in every build type.
#pragma once

namespace fuzz {

inline void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace fuzz
