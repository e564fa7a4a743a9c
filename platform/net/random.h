// The run time's pseudo-random numbers: one process-wide generator that the
// program never seeds, so every start draws the same sequence.
#pragma once

#include <cstdint>

namespace quorvane {

// A whole number from `low` to `high`, both included, from one draw of the
// generator. The generator's state s becomes s * 214013 + 2531011 (mod 2^32),
// starting from 1; the draw is bits 16 to 30 of the new state (0..32767), and
// the result is low + draw mod (high - low + 1). With `low` above `high` the
// two bounds are taken the other way round. Every call draws exactly once;
// any thread may call it.
int RandomInRange(int low, int high);

// Test seam: the generator's state, and setting it (1 is the state at start).
// RandomInRange(1, 11) draws 9, 10, 10, 2, 8, 6, 6, 11 from state 1.
std::uint32_t RandomStateForTesting();
void SetRandomStateForTesting(std::uint32_t state = 1);

}  // namespace quorvane
