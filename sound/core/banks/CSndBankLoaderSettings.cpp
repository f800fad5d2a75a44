// The chunks whose content goes to the engine's managers as a whole: the global
// settings, the bank names and the environment curves. Each is walked once to check
// it and once more to apply it, so that a chunk refused halfway changes nothing.
#include "sound/core/banks/CSndBankLoader.h"

#include <span>
#include <string_view>

#include "platform/system/ByteReader.h"
#include "platform/system/CriticalSection.h"
#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/banks/CSndBankReader.h"
#include "sound/core/engine/CSndVolumeThreshold.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/core/syncs/CSndStateMgr.h"

namespace {

// A bank name from a file that has a ".." element would open a bank beside the folders
// the game gave the hook. Such a name is not taken: the bank opens by its ID, as one
// without a name. (A caller's own name may climb; it is the caller's path.)
bool ClimbsOutOfItsFolder(std::string_view name) {
  while (!name.empty()) {
    const std::size_t end = name.find_first_of("/\\");
    if (name.substr(0, end) == "..") {
      return true;
    }
    name = end == std::string_view::npos ? std::string_view() : name.substr(end + 1);
  }
  return false;
}

// Takes `count` points of a switch curve; 52 when the copy cannot be had.
SNDRESULT AddSwitchCurve(plat::ByteReader& body, uint32_t groupID, uint32_t rtpcID, uint32_t count) {
  auto* const points = static_cast<SndRTPCGraphPoint*>(
      SND::MemoryMgr::Malloc(g_DefaultPoolId, count * static_cast<uint32_t>(sizeof(SndRTPCGraphPoint))));
  if (points == nullptr) {
    return SND_InsufficientMemory;
  }
  for (uint32_t i = 0; i < count; ++i) {
    body.F32(points[i].x);
    body.F32(points[i].y);
    body.U32(points[i].shape);
  }
  const SNDRESULT result = g_pRTPCMgr->AddSwitchRTPC(groupID, rtpcID, points, count);
  SND::MemoryMgr::Free(g_DefaultPoolId, points);
  return result;
}

// A count of records of `recordSize` bytes each that the body still holds.
bool ReadCount(plat::ByteReader& body, uint32_t& count, uint32_t recordSize) {
  return body.U32(count) && body.CanHold(count, recordSize);
}

// A group's two IDs and the count of its records.
bool ReadGroupHead(plat::ByteReader& body, uint32_t& first, uint32_t& second, uint32_t& count,
                   uint32_t recordSize) {
  return body.U32(first) && body.U32(second) && ReadCount(body, count, recordSize);
}

// Checks the four curves' counts against the body.
bool EnvironmentCurvesFit(plat::ByteReader& body) {
  for (uint32_t curve = 0; curve < kSndNumEnvironmentCurves; ++curve) {
    uint8_t enabled = 0;
    uint8_t scaling = 0;
    uint16_t count = 0;
    if (!body.U8(enabled) || !body.U8(scaling) || !body.U16(count) ||
        !body.Skip(std::size_t{count} * kSndCurvePointSize)) {
      return false;
    }
  }
  return true;
}

} // namespace

SNDRESULT CSndBankLoader::ReadGlobalSettings(uint32_t size) {
  if (size == 0) {
    return SND_Success;
  }
  const uint8_t* body = nullptr;
  SNDRESULT result = m_pReader->GetData(size, body);
  if (result == SND_Success) {
    plat::ByteReader check(body, size);
    result = WalkGlobalSettings(check, false);
  }
  if (result == SND_Success) {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    plat::ByteReader apply(body, size);
    result = WalkGlobalSettings(apply, true);
  }
  m_pReader->ReleaseData();
  return result;
}

SNDRESULT CSndBankLoader::WalkGlobalSettings(plat::ByteReader& body, bool apply) {
  if (apply && (g_pStateMgr == nullptr || g_pRTPCMgr == nullptr)) {
    return SND_Fail;
  }
  float threshold = 0.0f;
  if (!body.F32(threshold)) {
    return SND_ShortBankRead;
  }
  if (apply) {
    // A threshold out of range keeps the one in force; the bank still loads.
    CSndVolumeThreshold::Set(threshold, kSndThresholdPriorityBank);
  }

  uint32_t groupCount = 0;
  if (!ReadCount(body, groupCount, 12)) {
    return SND_ShortBankRead;
  }
  for (uint32_t g = 0; g < groupCount; ++g) {
    uint32_t groupID = 0;
    uint32_t defaultTime = 0;
    uint32_t transitionCount = 0;
    if (!ReadGroupHead(body, groupID, defaultTime, transitionCount, 12)) {
      return SND_ShortBankRead;
    }
    if (apply) {
      SNDRESULT result = g_pStateMgr->AddStateGroup(groupID);
      if (result == SND_Success) {
        result = g_pStateMgr->SetDefaultTransitionTime(groupID, defaultTime);
      }
      if (result != SND_Success) {
        return result;
      }
    }
    for (uint32_t t = 0; t < transitionCount; ++t) {
      uint32_t fromState = 0;
      uint32_t toState = 0;
      uint32_t timeMs = 0;
      body.U32(fromState);
      body.U32(toState);
      body.U32(timeMs);
      if (apply) {
        const SNDRESULT result = g_pStateMgr->AddStateTransition(groupID, fromState, toState, timeMs, false);
        if (result != SND_Success) {
          return result;
        }
      }
    }
  }

  uint32_t switchCount = 0;
  if (!ReadCount(body, switchCount, 12)) {
    return SND_ShortBankRead;
  }
  for (uint32_t s = 0; s < switchCount; ++s) {
    uint32_t groupID = 0;
    uint32_t rtpcID = 0;
    uint32_t pointCount = 0;
    if (!ReadGroupHead(body, groupID, rtpcID, pointCount, kSndCurvePointSize)) {
      return SND_ShortBankRead;
    }
    if (apply && pointCount != 0) {
      const SNDRESULT result = AddSwitchCurve(body, groupID, rtpcID, pointCount);
      if (result != SND_Success) {
        return result;
      }
    } else {
      body.Skip(std::size_t{pointCount} * kSndCurvePointSize);
    }
  }

  uint32_t paramCount = 0;
  if (!ReadCount(body, paramCount, 8)) {
    return SND_ShortBankRead;
  }
  for (uint32_t p = 0; p < paramCount; ++p) {
    uint32_t rtpcID = 0;
    float value = 0.0f;
    body.U32(rtpcID);
    body.F32(value);
    if (apply) {
      const SNDRESULT result = g_pRTPCMgr->SetDefaultParamValue(rtpcID, value);
      if (result != SND_Success) {
        return result;
      }
    }
  }
  return SND_Success;
}

SNDRESULT CSndBankLoader::ReadBankNames(uint32_t size) {
  const uint8_t* body = nullptr;
  SNDRESULT result = m_pReader->GetData(size, body);
  if (result == SND_Success) {
    plat::ByteReader check(body, size);
    result = WalkBankNames(check, false);
  }
  if (result == SND_Success) {
    plat::ByteReader apply(body, size);
    result = WalkBankNames(apply, true);
  }
  m_pReader->ReleaseData();
  return result;
}

SNDRESULT CSndBankLoader::WalkBankNames(plat::ByteReader& body, bool apply) {
  if (apply && g_pBankMgr == nullptr) {
    return SND_Fail;
  }
  while (!body.AtEnd()) {
    uint32_t kind = 0;
    uint32_t count = 0;
    // Each record holds at least its bank ID and length byte.
    if (!body.U32(kind) || !ReadCount(body, count, 5)) {
      return SND_ShortBankRead;
    }
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t bankID = 0;
      uint8_t length = 0;
      std::span<const uint8_t> name;
      if (!body.U32(bankID) || !body.U8(length) || !body.View(length, name)) {
        return SND_ShortBankRead;
      }
      const std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
      if (apply && !ClimbsOutOfItsFolder(text)) {
        const SNDRESULT result = g_pBankMgr->SetBankName(bankID, text);
        if (result != SND_Success) {
          return result;
        }
      }
    }
  }
  return SND_Success;
}

SNDRESULT CSndBankLoader::ReadEnvironments(uint32_t size) {
  if (size == 0) {
    return SND_Success;
  }
  const uint8_t* body = nullptr;
  SNDRESULT result = m_pReader->GetData(size, body);
  if (result == SND_Success) {
    plat::ByteReader check(body, size);
    result = EnvironmentCurvesFit(check) ? SND_Success : SND_ShortBankRead;
  }
  if (result == SND_Success) {
    if (g_pEnvironmentMgr == nullptr) {
      result = SND_Fail;
    } else {
      const plat::CriticalSectionLock lock(g_SndMainLock);
      plat::ByteReader apply(body, size);
      result = g_pEnvironmentMgr->ReadCurves(apply);
    }
  }
  m_pReader->ReleaseData();
  return result;
}
