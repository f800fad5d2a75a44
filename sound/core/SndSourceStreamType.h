#pragma once
// Where a source's media lie, as a bank's source record says and as the codec registry
// picks a codec's factory by it: shared by the bank format and the engine's registries.

#include <cstdint>

inline constexpr uint32_t kSndStreamTypeBank = 0;     // data in a bank
inline constexpr uint32_t kSndStreamTypeFile = 1;     // streamed from a file
inline constexpr uint32_t kSndStreamTypePrefetch = 2; // streamed, its start held in a bank
