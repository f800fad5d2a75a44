#pragma once
// The sound engine's shared scalar types and result codes. Every public operation of
// the engine returns an SNDRESULT; the numbers are part of the engine's contract with
// the game (they are compared and logged as numbers), so they never change.

#include <cstdint>
#include <iosfwd>
#include <string>

// Unscoped on purpose: callers compare results against plain numbers, and an
// operation may hand on a code from a layer below that has no name here.
enum SNDRESULT : int32_t {
  SND_Success = 1,
  SND_Fail = 2,
  SND_NotHandled = 3, // also: a play refused by priority, memory or instance limits
  SND_NotImplemented = 4,
  SND_BadMediaHeader = 7, // also: a bad bank chunk header
  SND_InvalidPoolId = 14, // also: an ID of 0 where an object must be named
  SND_IdNotFound = 15,
  SND_StateNotLoaded = 16, // a node maps a state whose object no bank has loaded
  SND_NoMoreData = 17,
  SND_StateGroupNotFound = 20,
  SND_TransitionUserNotAdded = 27, // 255 users already, or no room for one more
  SND_AlreadyTransitionUser = 28,
  SND_NotTransitionUser = 29,
  SND_InvalidParameter = 31,
  SND_PathNotInList = 36,
  SND_PathItemEmpty = 37, // a playlist item without vertices
  SND_PathNotRunning = 38,
  SND_PathNotPaused = 39,
  SND_PathUserNotAdded = 40, // already a user, or no room for one more
  SND_NotPathUser = 41,
  SND_NeedsData = 43,
  SND_DataReady = 45,
  SND_NoDataReady = 46,
  SND_InsufficientMemory = 52,
  SND_TransferCancelled = 53,
  SND_ShortBankRead = 56,
  SND_StreamHeaderNotReady = 63,
  SND_WrongBankVersion = 64,
  SND_FileNotFound = 66,
  SND_FormatNotSupported = 68, // the output takes neither 5.1 nor stereo
  SND_BankAlreadyLoaded = 69,
  SND_MemoryMgrNotInitialized = 74,
  SND_NoStreamMgr = 75,
  SND_NoSse = 76,
  SND_UnsupportedChannelConfig = 78, // an effect refuses the input's channel layout
};

// The result's name as written above, e.g. "SND_InsufficientMemory"; a value without a
// name, handed on from a layer below, reads "SND_Unknown(<n>)".
std::string SndResultName(SNDRESULT result);

// Lets a failed test check print a result by name rather than as a bare number. Declared
// beside the type so that every file printing a result picks the same printer.
void PrintTo(SNDRESULT result, std::ostream* os);

using SndUniqueID = uint32_t;  // objects are found by the 32-bit ID of their name
using SndPlayingID = uint32_t; // 0 means the posting failed
using SndMemPoolId = int32_t;  // index into the pool table; -1 means no pool
using SndPluginID = uint32_t;  // (plug-in ID << 16) | (company ID << 4) | type

inline constexpr SndMemPoolId kSndInvalidPoolId = -1;

// Every buffer the pipeline renders, and every frame the audio thread counts.
inline constexpr uint32_t kSndBufferFrames = 1024;
