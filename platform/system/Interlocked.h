#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace plat {

// Atomic operations on plain 32- and 64-bit integers that other threads also reach
// through these functions, all sequentially consistent, each a full barrier. A plain read
// or write of the same variable while another thread uses these is a data race.

template <class T>
concept InterlockedInteger = std::same_as<T, std::int32_t> || std::same_as<T, std::int64_t>;

// Both return the new value; they wrap around at the ends of the range.
template <InterlockedInteger T> T InterlockedIncrement(T& value) {
  using U = std::make_unsigned_t<T>;
  return static_cast<T>(static_cast<U>(std::atomic_ref<T>(value).fetch_add(1)) + U{1});
}
template <InterlockedInteger T> T InterlockedDecrement(T& value) {
  using U = std::make_unsigned_t<T>;
  return static_cast<T>(static_cast<U>(std::atomic_ref<T>(value).fetch_sub(1)) - U{1});
}

// The three below return the value found before.
template <InterlockedInteger T> T InterlockedExchangeAdd(T& value, T addend) {
  return std::atomic_ref<T>(value).fetch_add(addend);
}
template <InterlockedInteger T> T InterlockedExchange(T& value, T desired) {
  return std::atomic_ref<T>(value).exchange(desired);
}
// Stores `desired` only when the value equals `expected`.
template <InterlockedInteger T> T InterlockedCompareExchange(T& value, T desired, T expected) {
  std::atomic_ref<T>(value).compare_exchange_strong(expected, desired);
  return expected;
}

// Reads the value atomically, for a reader beside the writers above.
template <InterlockedInteger T> T InterlockedRead(T& value) {
  return std::atomic_ref<T>(value).load();
}

} // namespace plat
