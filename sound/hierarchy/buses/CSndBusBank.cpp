// Buses from banks (item types 8 and 16), and their readers for the bank reader.
#include <algorithm>
#include <cmath>

#include "platform/system/ByteReader.h"
#include "sound/core/banks/CSndBankItemRegistry.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/math/SndSaturate.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/core/syncs/SndMathTables.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/hierarchy/nodes/SndBankJoin.h"
#include "sound/pipeline/SndOutputTiming.h"

namespace {

constexpr uint32_t kDuckRuleSize = 17;
constexpr uint32_t kFxEntrySize = 7;

// A recovery time in samples of the output rate, saturated rather than wrapped.
uint32_t RecoverySamples(uint32_t ms) {
  const uint64_t perMs = g_SndOutputTiming.sampleRate / 1000;
  const uint64_t samples = perMs * ms;
  return samples > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(samples);
}

// A duck level of the bank in dB: NaN counts as 0 dB, and a level stops at silence. A
// ducked bus's lower-engine volume moves by each change of its ducking total, so a total
// far past any level took the bus's own volume with it (or left infinity behind) when the
// ducks ended. A duck only lowers: a level above 0 dB is 0 dB. As a rule's level it
// raised its target while the ducking bus played; as a bus's floor (the ducking total
// never goes below it) it raised the bus all the time, with nothing ducking it at all.
float DuckLevel(float db) {
  return std::min(SndDbWithinScale(SndFiniteOrZero(db)), 0.0f);
}

} // namespace

SNDRESULT CSndBus::ReadFromBank(const uint8_t* data, uint32_t size, bool feedback) {
  plat::ByteReader reader(data, size);
  uint32_t parentID = 0;
  if (!reader.Skip(4) || !reader.U32(parentID)) {
    return SND_Fail;
  }
  if (parentID != 0) {
    const SNDRESULT joined = SndJoinChildrenOf(parentID, GetID());
    if (joined != SND_Success) {
      return joined;
    }
  }
  SNDRESULT result = ReadBusParams(reader);
  if (result == SND_Success) {
    result = ReadDuckRules(reader);
  }
  if (result == SND_Success) {
    result = ReadBusFx(reader);
  }
  if (result == SND_Success) {
    result = SetInitialRTPC(reader);
  }
  if (result == SND_Success) {
    result = SetInitialStateGroups(reader);
  }
  if (result == SND_Success && feedback) {
    result = SetInitialFeedbackParams(reader);
  }
  return result;
}

SNDRESULT CSndBus::ReadBusParams(plat::ByteReader& reader) {
  // Offsets 8 to 44 of the item: the values, flags, channel mask, submix flag, recovery
  // time, maximum duck volume.
  constexpr size_t kParamsSize = 16 + 1 + 2 + 1 + 2 + 2 + 1 + 4 + 4;
  if (reader.Remaining() < kParamsSize) {
    return SND_Fail;
  }
  float volume = 0.0f;
  float lfe = 0.0f;
  float pitch = 0.0f;
  float lpf = 0.0f;
  uint8_t killNewest = 0;
  uint16_t maxInstances = 0;
  uint8_t limitHere = 0;
  uint16_t channelMask = 0;
  uint8_t submix = 0;
  uint32_t recoveryMs = 0;
  float maxDuck = 0.0f;
  reader.F32(volume);
  reader.F32(lfe);
  reader.F32(pitch);
  reader.F32(lpf);
  reader.U8(killNewest);
  reader.U16(maxInstances);
  reader.U8(limitHere);
  reader.U16(channelMask);
  reader.Skip(2);
  reader.U8(submix);
  reader.U32(recoveryMs);
  reader.F32(maxDuck);
  // A value that is not a number counts as 0, as on every node.
  SetInitialVolume(SndFiniteOrZero(volume), 0.0f, 0.0f);
  SetInitialLFE(SndFiniteOrZero(lfe), 0.0f, 0.0f);
  SetInitialPitch(SndFiniteOrZero(pitch), 0.0f, 0.0f);
  SetInitialLPF(SndFiniteOrZero(lpf), 0.0f, 0.0f);
  SetFlag(m_flagsA, kSndNodeNewerWinsOnTie, killNewest != 0);
  SetFlag(m_flagsA, kSndNodeLimitOverridesParent, limitHere != 0);
  m_maxNumInstances = maxInstances;
  m_limitBase = maxInstances;
  m_channelMask = channelMask;
  m_bSubmix = submix != 0;
  m_recoverySamples = RecoverySamples(recoveryMs);
  m_maxDuckVolume = DuckLevel(maxDuck);
  return SND_Success;
}

SNDRESULT CSndBus::ReadDuckRules(plat::ByteReader& reader) {
  uint32_t count = 0;
  if (!reader.U32(count) || !reader.CanHold(count, kDuckRuleSize)) {
    return SND_Fail;
  }
  if (count > kMaxDuckRules) {
    return SND_Fail;
  }
  if (count != 0 && m_duckRules.Reserve(count) != SND_Success) {
    return SND_InsufficientMemory;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t targetID = 0;
    SndDuckInfo rule;
    reader.U32(targetID);
    reader.F32(rule.duckVolume);
    reader.U32(rule.fadeOutMs);
    reader.U32(rule.fadeInMs);
    reader.U8(rule.curve);
    rule.duckVolume = DuckLevel(rule.duckVolume);
    if (m_duckRules.Set(targetID, rule) == nullptr) {
      return SND_InsufficientMemory;
    }
  }
  return SND_Success;
}

SNDRESULT CSndBus::ReadBusFx(plat::ByteReader& reader) {
  uint8_t count = 0;
  if (!reader.U8(count)) {
    return SND_Fail;
  }
  if (count == 0 && !m_bSubmix) {
    return SND_Success;
  }
  if (reader.Remaining() < 1 + size_t{count} * kFxEntrySize) { // the bypass bits, then the entries
    return SND_Fail;
  }
  uint8_t bypass = 0;
  reader.U8(bypass);
  if (m_bSubmix && g_pEnvironmentMgr != nullptr) {
    g_pEnvironmentMgr->SetBypassAll((bypass & 0x11) != 0);
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t slot = 0;
    uint32_t effectID = 0;
    uint8_t shareSet = 0;
    uint8_t rendered = 0;
    reader.U8(slot);
    reader.U32(effectID);
    reader.U8(shareSet);
    reader.U8(rendered); // buses render nothing into media
    if (slot >= kSndNumFxSlots) {
      return SND_InvalidParameter;
    }
    if (effectID != 0) {
      const SNDRESULT result = SetFX(slot, effectID, shareSet != 0);
      if (result != SND_Success) {
        return result;
      }
    }
  }
  return SetFXBypass(bypass, kSndFxBypassBits);
}

// ---- the bank reader's readers -----------------------------------------------------

namespace {

CSndIndexable* CreateBus(SndUniqueID id) {
  return CSndBus::Create(id);
}

CSndIndexable* CreateFeedbackBus(SndUniqueID id) {
  return CSndFeedbackBus::Create(id);
}

SNDRESULT ReadBus(CSndIndexable& object, const SndBankItem& item) {
  return static_cast<CSndBus&>(static_cast<CSndParameterNodeBase&>(object))
      .ReadFromBank(item.body, item.size, item.feedback);
}

void ClearMasterBusHook() {
  CSndBus::ClearMasterBus();
}

CSndIndexable* ClearMasterMotionBusHook() {
  return CSndFeedbackBus::ClearMasterMotionBus();
}

void SetMasterMotionBusHook(CSndIndexable* bus) {
  CSndFeedbackBus::SetMasterMotionBus(
      static_cast<CSndFeedbackBus*>(static_cast<CSndParameterNodeBase*>(bus)));
}

const SndBankItemReader kBusReader{SndIndexTable::AudioNodes, CreateBus, nullptr, ReadBus, nullptr, nullptr};
const SndBankItemReader kFeedbackBusReader{
    SndIndexTable::AudioNodes, CreateFeedbackBus, nullptr, ReadBus, nullptr, nullptr};
const SndBankBusHooks kBusHooks{ClearMasterBusHook, ClearMasterMotionBusHook, SetMasterMotionBusHook};

} // namespace

void SndBusItemReaders::Register() {
  CSndBankItemRegistry::Register(SndBankItemType::Bus, &kBusReader);
  CSndBankItemRegistry::Register(SndBankItemType::FeedbackBus, &kFeedbackBusReader);
  CSndBankItemRegistry::SetBusHooks(&kBusHooks);
}

void SndBusItemReaders::Unregister() {
  CSndBankItemRegistry::Register(SndBankItemType::Bus, nullptr);
  CSndBankItemRegistry::Register(SndBankItemType::FeedbackBus, nullptr);
  CSndBankItemRegistry::SetBusHooks(nullptr);
}
