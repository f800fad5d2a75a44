#include "sound/hierarchy/CSndFxBase.h"

#include "platform/system/ByteReader.h"
#include "sound/core/SndTypes.h"
#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/syncs/CSndConversionTable.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/core/syncs/SndRTPCSubscription.h"
#include "sound/plugins/CSndPluginMemAlloc.h"

namespace {

constexpr uint32_t kMediaEntrySize = 5; // u8 index, u32 media ID
constexpr uint32_t kRTPCHeadSize = 15;  // three u32, u8 scaling, u16 point count
constexpr uint32_t kPointSize = 12;     // f32 x, f32 y, u32 interpolation
constexpr uint32_t kRTPCGrowth = 2;

// Walks the item as ReadFromBank will, without keeping anything: every count is held
// against what the item has left.
bool ItemIsWhole(const uint8_t* data, uint32_t size) {
  plat::ByteReader reader(data, size);
  uint32_t blockSize = 0;
  uint8_t numMedia = 0;
  uint16_t numRTPC = 0;
  if (!reader.Skip(8) || !reader.U32(blockSize) || !reader.Skip(blockSize) || !reader.U8(numMedia) ||
      !reader.CanHold(numMedia, kMediaEntrySize) || !reader.Skip(size_t{numMedia} * kMediaEntrySize) ||
      !reader.U16(numRTPC) || !reader.CanHold(numRTPC, kRTPCHeadSize)) {
    return false;
  }
  for (uint32_t i = 0; i < numRTPC; ++i) {
    uint16_t numPoints = 0;
    if (!reader.Skip(13) || !reader.U16(numPoints) || !reader.CanHold(numPoints, kPointSize) ||
        !reader.Skip(size_t{numPoints} * kPointSize)) {
      return false;
    }
  }
  return true;
}

// The curve that a running instance stops following.
struct CurveKey {
  uint32_t paramID;
  uint32_t curveID;
};

void UnsubscribeCurve(SND::ISndPluginParam* params, CSndRegisteredObj* /*gameObj*/, void* cookie) {
  const auto& key = *static_cast<const CurveKey*>(cookie);
  if (params != nullptr && g_pRTPCMgr != nullptr) {
    g_pRTPCMgr->UnSubscribeRTPCParam(static_cast<SND::ISndRTPCSubscriber*>(params), key.paramID, key.curveID);
  }
}

// The parameter block a running instance takes over.
struct Block {
  const uint8_t* data;
  uint32_t size;
};

void PushBlock(SND::ISndPluginParam* params, CSndRegisteredObj* /*gameObj*/, void* cookie) {
  const auto& block = *static_cast<const Block*>(cookie);
  if (params != nullptr) {
    // A parameter object that refuses the block keeps its own values.
    static_cast<void>(params->SetParamsBlock(block.size != 0 ? block.data : nullptr, block.size));
  }
}

} // namespace

SND::ISndPluginMemAlloc* CSndFxBase::ParamAllocator() {
  static CSndPluginMemAlloc s_allocator;
  // The default pool of the engine that runs now.
  s_allocator.SetPoolId(g_DefaultPoolId);
  return &s_allocator;
}

CSndFxBase::~CSndFxBase() {
  SetFX(kSndNoPlugin, nullptr);
  for (uint32_t i = 0; i < m_rtpc.Count(); ++i) {
    SND::MemoryMgr::Free(g_DefaultPoolId, m_rtpc[i].points);
  }
  m_rtpc.Term();
  m_media.Term();
}

SndUniqueID CSndFxBase::GetMediaID(uint32_t index) const {
  for (uint32_t i = 0; i < m_media.Count(); ++i) {
    if (m_media[i].index == index) {
      return m_media[i].mediaID;
    }
  }
  return 0;
}

void CSndFxBase::SetFX(SndPluginID pluginID, SND::ISndPluginParam* params) {
  if (m_pParams != nullptr && m_pParams != params) {
    m_pParams->Term(ParamAllocator());
  }
  m_pluginID = pluginID;
  m_pParams = params;
}

void CSndFxBase::SubscribeRTPC(SND::ISndPluginParam* clone, CSndRegisteredObj* gameObj) {
  if (clone == nullptr || g_pRTPCMgr == nullptr) {
    return;
  }
  // The manager knows a parameter object by its subscriber interface.
  SND::ISndRTPCSubscriber* const subscriber = clone;
  for (uint32_t i = 0; i < m_rtpc.Count(); ++i) {
    const RTPCEntry& entry = m_rtpc[i];
    static_cast<void>(g_pRTPCMgr->SubscribeRTPC(subscriber, entry.rtpcID, entry.paramID, entry.curveID,
                                                entry.scaling, entry.points, entry.numPoints, gameObj,
                                                SndRTPCSubscriberKind::PluginParam));
  }
}

void CSndFxBase::SetMedia(uint32_t index, SndUniqueID mediaID) {
  for (uint32_t i = 0; i < m_media.Count(); ++i) {
    if (m_media[i].index == index) {
      m_media[i].mediaID = mediaID;
      return;
    }
  }
  static_cast<void>(m_media.Append(MediaEntry{index, mediaID}, 1));
}

void CSndFxBase::RemoveRTPC(uint32_t paramID, uint32_t curveID) {
  for (uint32_t i = 0; i < m_rtpc.Count(); ++i) {
    if (m_rtpc[i].paramID == paramID && m_rtpc[i].curveID == curveID) {
      SND::MemoryMgr::Free(g_DefaultPoolId, m_rtpc[i].points);
      m_rtpc.Erase(i);
      // The instances running now stop following the curve that went.
      if (g_pSndFxInstanceWalk != nullptr) {
        CurveKey key{paramID, curveID};
        g_pSndFxInstanceWalk(this, &UnsubscribeCurve, &key);
      }
      return;
    }
  }
}

bool CSndFxBase::AddRTPC(const RTPCEntry& entry) {
  RemoveRTPC(entry.paramID, entry.curveID);
  return m_rtpc.Append(entry, kRTPCGrowth);
}

SNDRESULT CSndFxBase::ReadFromBank(const uint8_t* data, uint32_t size) {
  if (!ItemIsWhole(data, size)) {
    return SND_Fail;
  }
  plat::ByteReader reader(data, size);
  uint32_t pluginID = 0;
  uint32_t blockSize = 0;
  reader.Skip(4);
  reader.U32(pluginID);
  reader.U32(blockSize);
  const uint8_t* const block = data + reader.Position();
  reader.Skip(blockSize);

  SNDRESULT result = SND_Success;
  if (pluginID != kSndNoPlugin) {
    SND::ISndPluginParam* params = nullptr;
    // No parameter factory for the plug-in: it reads on without parameters.
    if (CSndEffectsMgr::AllocParams(ParamAllocator(), pluginID, params) == SND_Success && params != nullptr) {
      result = params->Init(ParamAllocator(), blockSize != 0 ? block : nullptr, blockSize);
      if (result == SND_Success) {
        const bool samePlugin = m_pluginID == pluginID;
        SetFX(pluginID, params);
        // The instances running now take the new values; those of another plug-in
        // (the item names a new one) could not read its block and keep theirs.
        if (samePlugin && g_pSndFxInstanceWalk != nullptr) {
          Block change{block, blockSize};
          g_pSndFxInstanceWalk(this, &PushBlock, &change);
        }
      } else {
        params->Term(ParamAllocator());
      }
    } else {
      m_pluginID = pluginID;
    }
  }

  uint8_t numMedia = 0;
  reader.U8(numMedia);
  static_cast<void>(m_media.Reserve(m_media.Count() + numMedia));
  for (uint32_t i = 0; i < numMedia; ++i) {
    uint8_t index = 0;
    uint32_t mediaID = 0;
    reader.U8(index);
    reader.U32(mediaID);
    SetMedia(index, mediaID);
  }

  uint16_t numRTPC = 0;
  reader.U16(numRTPC);
  for (uint32_t i = 0; i < numRTPC; ++i) {
    RTPCEntry entry{};
    uint8_t scaling = 0;
    uint16_t numPoints = 0;
    reader.U32(entry.rtpcID);
    reader.U32(entry.paramID);
    reader.U32(entry.curveID);
    reader.U8(scaling);
    reader.U16(numPoints);
    entry.scaling = scaling;
    entry.numPoints = numPoints;
    if (numPoints != 0) {
      entry.points = static_cast<SndRTPCGraphPoint*>(
          SND::MemoryMgr::Malloc(g_DefaultPoolId, uint32_t{numPoints} * sizeof(SndRTPCGraphPoint)));
    }
    if (numPoints != 0 && entry.points == nullptr) {
      reader.Skip(size_t{numPoints} * kPointSize);
      continue;
    }
    for (uint32_t p = 0; p < numPoints; ++p) {
      reader.F32(entry.points[p].x);
      reader.F32(entry.points[p].y);
      reader.U32(entry.points[p].shape);
    }
    if (!AddRTPC(entry)) {
      SND::MemoryMgr::Free(g_DefaultPoolId, entry.points);
    }
  }
  return result;
}
