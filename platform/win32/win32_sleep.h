#pragma once
// Arithmetic of the Windows precise sleep, pure so that its edges (infinity, huge values, the
// last sub-tick piece) are tested without waiting.

#include <cstdint>
#include <optional>

namespace platform::win32 {

// Longest single wait, so that a stop request is noticed within it.
inline constexpr std::int64_t kMaxPiece100ns = 50 * 10'000;

// QueryPerformanceCounter ticks that `seconds` (> 0) last, rounded up to at least one tick, or
// nullopt when the sleep cannot end within the counter's range (infinity, huge values): such
// a sleep only ends by a stop request.
std::optional<std::int64_t> sleep_ticks(double seconds, std::int64_t frequency);

// Length in 100 ns units of the next wait, for SetWaitableTimer: the time left, rounded up,
// between 1 and kMaxPiece100ns. `remaining_ticks` nullopt means no end.
std::int64_t next_piece_100ns(std::optional<std::int64_t> remaining_ticks, std::int64_t frequency);

}  // namespace platform::win32
