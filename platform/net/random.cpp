/*
 * Draws from one process-wide linear congruential generator shared by every thread: each call
 * claims one step of the atomic state and maps 15 bits of the new state onto the range.
 */
#include "platform/net/random.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace quorvane {
namespace {

std::atomic<std::uint32_t> generatorState{1};

constexpr std::uint32_t Next(std::uint32_t state) { return state * 214013u + 2531011u; }

}  // namespace

int RandomInRange(int low, int high) {
  if (low > high) std::swap(low, high);
  std::uint32_t state = generatorState.load(std::memory_order_relaxed);
  // On failure compare_exchange_weak reloads `state`, so concurrent callers each claim a different
  // step.
  while (!generatorState.compare_exchange_weak(state, Next(state), std::memory_order_relaxed)) {
  }
  // Next(state) recomputes the value just stored; with a range of 11 numbers, a draw of 20 gives
  // low + 9.
  const std::int64_t draw = (Next(state) >> 16) & 0x7FFF;
  // The range may hold up to 2^32 numbers, so it is counted in 64 bits.
  const std::int64_t size = static_cast<std::int64_t>(high) - low + 1;
  return static_cast<int>(low + draw % size);
}

std::uint32_t RandomStateForTesting() { return generatorState.load(std::memory_order_relaxed); }

void SetRandomStateForTesting(std::uint32_t state) { generatorState.store(state, std::memory_order_relaxed); }

}  // namespace quorvane
