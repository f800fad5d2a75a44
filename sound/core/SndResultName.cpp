/*
 * Turns result codes into text for logs and test output. KnownName looks the code up,
 * SndResultName puts the number in when that finds nothing, and PrintTo streams what SndResultName
 * gives.
 */
#include <ostream>

#include "sound/core/SndTypes.h"

namespace {

const char* KnownName(SNDRESULT result) {
  // There is no default case, so a compiler that checks enum switches can warn when a new
  // SNDRESULT enumerator is not listed here. A value without an enumerator matches no case and
  // reaches the return below the switch.
  switch (result) {
  case SND_Success:
    return "SND_Success";
  case SND_Fail:
    return "SND_Fail";
  case SND_NotHandled:
    return "SND_NotHandled";
  case SND_NotImplemented:
    return "SND_NotImplemented";
  case SND_BadMediaHeader:
    return "SND_BadMediaHeader";
  case SND_InvalidPoolId:
    return "SND_InvalidPoolId";
  case SND_IdNotFound:
    return "SND_IdNotFound";
  case SND_StateNotLoaded:
    return "SND_StateNotLoaded";
  case SND_NoMoreData:
    return "SND_NoMoreData";
  case SND_StateGroupNotFound:
    return "SND_StateGroupNotFound";
  case SND_TransitionUserNotAdded:
    return "SND_TransitionUserNotAdded";
  case SND_AlreadyTransitionUser:
    return "SND_AlreadyTransitionUser";
  case SND_NotTransitionUser:
    return "SND_NotTransitionUser";
  case SND_InvalidParameter:
    return "SND_InvalidParameter";
  case SND_PathNotInList:
    return "SND_PathNotInList";
  case SND_PathItemEmpty:
    return "SND_PathItemEmpty";
  case SND_PathNotRunning:
    return "SND_PathNotRunning";
  case SND_PathNotPaused:
    return "SND_PathNotPaused";
  case SND_PathUserNotAdded:
    return "SND_PathUserNotAdded";
  case SND_NotPathUser:
    return "SND_NotPathUser";
  case SND_NeedsData:
    return "SND_NeedsData";
  case SND_DataReady:
    return "SND_DataReady";
  case SND_NoDataReady:
    return "SND_NoDataReady";
  case SND_InsufficientMemory:
    return "SND_InsufficientMemory";
  case SND_TransferCancelled:
    return "SND_TransferCancelled";
  case SND_ShortBankRead:
    return "SND_ShortBankRead";
  case SND_StreamHeaderNotReady:
    return "SND_StreamHeaderNotReady";
  case SND_WrongBankVersion:
    return "SND_WrongBankVersion";
  case SND_FileNotFound:
    return "SND_FileNotFound";
  case SND_FormatNotSupported:
    return "SND_FormatNotSupported";
  case SND_BankAlreadyLoaded:
    return "SND_BankAlreadyLoaded";
  case SND_MemoryMgrNotInitialized:
    return "SND_MemoryMgrNotInitialized";
  case SND_NoStreamMgr:
    return "SND_NoStreamMgr";
  case SND_NoSse:
    return "SND_NoSse";
  case SND_UnsupportedChannelConfig:
    return "SND_UnsupportedChannelConfig";
  }
  // Null marks a code without a name; it must be tested before a std::string is made from it.
  return nullptr;
}

} // namespace

std::string SndResultName(SNDRESULT result) {
  if (const char* const name = KnownName(result)) {
    return name;
  }
  // SNDRESULT has a fixed int32_t base, so it can hold numbers that no enumerator has. 5, for one,
  // lies in the gap between 4 and 7 and reads "SND_Unknown(5)".
  return "SND_Unknown(" + std::to_string(static_cast<int32_t>(result)) + ")";
}

// GoogleTest finds a PrintTo by argument-dependent lookup, so this stays in the global namespace
// beside SNDRESULT.
void PrintTo(SNDRESULT result, std::ostream* os) {
  *os << SndResultName(result);
}
