#pragma once
// Numbers from outside (bank fields, curve points, game parameters) brought into the
// narrow fields and sums of the hierarchy: an out-of-range value saturates and NaN counts
// as 0, so that no conversion is ever undefined and no sum a voice reads turns NaN.

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

// `value` when finite, else 0.
inline float SndFiniteOrZero(float value) {
  return std::isfinite(value) ? value : 0.0f;
}

// An offset held within half the float range either way, so that sums of offsets stay
// finite and a fade between any two walks a difference that cannot overflow into NaN.
inline float SndHeldOffset(float offset) {
  constexpr float kBound = std::numeric_limits<float>::max() / 2.0f;
  return offset < -kBound ? -kBound : offset > kBound ? kBound : offset;
}

// `value` truncated toward zero into T, saturated at T's ends; NaN gives 0.
template <class T> T SndSaturateCast(float value) {
  static_assert(std::is_integral_v<T> && sizeof(T) <= 4, "narrow integers only");
  if (std::isnan(value)) {
    return T{0};
  }
  // The ends as doubles are exact for every T up to 32 bits.
  const double lowest = static_cast<double>(std::numeric_limits<T>::lowest());
  const double highest = static_cast<double>(std::numeric_limits<T>::max());
  const double truncated = std::trunc(static_cast<double>(value));
  if (truncated <= lowest) {
    return std::numeric_limits<T>::lowest();
  }
  if (truncated >= highest) {
    return std::numeric_limits<T>::max();
  }
  return static_cast<T>(truncated);
}
