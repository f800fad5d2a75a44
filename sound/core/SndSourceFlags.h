#pragma once
// The flag word of a sound's source, shared by the node that holds the source and the
// voice that plays it. Bits 0, 1, 8 and 9 as the bank's source record composes them;
// bits 2-6 where the media lie.

#include <cstdint>

inline constexpr uint32_t kSndSourceLocationShift = 2;
inline constexpr uint32_t kSndSourceLocationMask = 0x1F << kSndSourceLocationShift;
inline constexpr uint32_t kSndSourceLocationFile = 1;   // streamed, by file ID or file name
inline constexpr uint32_t kSndSourceLocationPlugin = 2; // a source plug-in
inline constexpr uint32_t kSndSourceLocationMedia = 3;  // media in a bank or in memory

inline constexpr uint32_t kSndSourceFlagLanguageSpecific = 0x1;
inline constexpr uint32_t kSndSourceFlagPrefetch = 0x2; // the bank holds the file's first bytes
inline constexpr uint32_t kSndSourceIsSet = 0x80;
// A source given by file name: its two flags; the second says the file opens with
// company word 1.
inline constexpr uint32_t kSndSourceFileFlagA = 0x100;
inline constexpr uint32_t kSndSourceFlagFileCompany = 0x200;
inline constexpr uint32_t kSndSourceFlagBits = 0x3FF;
inline constexpr uint32_t kSndSourceNone = 0xFFFFFFFF;
