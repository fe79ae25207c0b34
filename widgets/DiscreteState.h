#pragma once
// How every display reads one unit of a relay or discrete-input buffer: 0 is off, any other
// byte up to 2 is on, and bytes above 2 (the gap marker 3) or an empty buffer mean that no
// state is known. Lamps, the chart's state boxes and its history all follow this one rule.
#include <cstdint>

enum class TDiscreteState : uint8_t { Off, On, Unknown };

constexpr TDiscreteState DiscreteState(bool present, uint8_t byte) {
  if (!present || byte > 2) return TDiscreteState::Unknown;
  return byte == 0 ? TDiscreteState::Off : TDiscreteState::On;
}
