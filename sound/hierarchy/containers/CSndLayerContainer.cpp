#include "sound/hierarchy/containers/CSndLayerContainer.h"

#include "platform/system/ByteReader.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/containers/CSndActionPlayAndContinue.h"
#include "sound/hierarchy/containers/CSndContainerLayer.h"
#include "sound/hierarchy/containers/CSndContinuationList.h"
#include "sound/hierarchy/containers/SndContinuousContext.h"
#include "sound/hierarchy/objects/SndCurvePoints.h"

namespace {

constexpr size_t kAssociationHeadSize = 8; // child, point count
constexpr size_t kLayerHeadSize = 4 + 2;   // ID, curve count
constexpr size_t kLayerMiddleSize = 12;    // cross-fade parameter, default, association count

// Walks the children and layers without making anything: false for an item cut short
// or a count that the bytes left cannot hold.
bool CheckChildrenAndLayers(plat::ByteReader reader) {
  uint32_t childCount = 0;
  if (!reader.U32(childCount) || !reader.CanHold(childCount, 4) || !reader.Skip(size_t{childCount} * 4)) {
    return false;
  }
  uint32_t layerCount = 0;
  if (!reader.U32(layerCount) || !reader.CanHold(layerCount, kLayerHeadSize + kLayerMiddleSize)) {
    return false;
  }
  for (uint32_t i = 0; i < layerCount; ++i) {
    uint16_t curveCount = 0;
    if (!reader.Skip(4) || !reader.U16(curveCount) || !reader.CanHold(curveCount, kSndRTPCCurveHeadSize)) {
      return false;
    }
    for (uint32_t c = 0; c < curveCount; ++c) {
      uint16_t points = 0;
      if (!reader.Skip(13) || !reader.U16(points) || !reader.Skip(size_t{points} * kSndCurvePointSize)) {
        return false;
      }
    }
    uint32_t associationCount = 0;
    if (!reader.Skip(8) || !reader.U32(associationCount) ||
        !reader.CanHold(associationCount, kAssociationHeadSize)) {
      return false;
    }
    for (uint32_t a = 0; a < associationCount; ++a) {
      uint32_t points = 0;
      if (!reader.Skip(4) || !reader.U32(points) || !reader.CanHold(points, kSndCurvePointSize) ||
          !reader.Skip(size_t{points} * kSndCurvePointSize)) {
        return false;
      }
    }
  }
  return true;
}

} // namespace

CSndLayerContainer* CSndLayerContainer::Create(SndUniqueID id) {
  auto* const node = SndNew<CSndLayerContainer>(g_DefaultPoolId, id);
  if (node == nullptr) {
    return nullptr;
  }
  if (!node->ReserveContinuationLists()) {
    SndDelete(g_DefaultPoolId, node);
    return nullptr;
  }
  g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*node);
  return node;
}

CSndLayerContainer::~CSndLayerContainer() {
  ReleaseLayers();
}

void CSndLayerContainer::ReleaseLayers() {
  while (!m_layers.Empty()) {
    CSndContainerLayer* const layer = m_layers[m_layers.Count() - 1];
    m_layers.Erase(m_layers.Count() - 1);
    static_cast<void>(layer->SetOwner(nullptr));
    layer->Release();
  }
  m_layers.Term();
}

SNDRESULT CSndLayerContainer::CanAddChild(CSndParameterNodeBase& child) {
  return CheckContainerChild(child);
}

SNDRESULT CSndLayerContainer::AddChild(SndUniqueID childID) {
  const SNDRESULT result = CSndMultiPlayNode::AddChild(childID);
  if (result != SND_Success) {
    return result;
  }
  for (CSndContainerLayer* const layer : m_layers) {
    // The child is this container's: linking can fail only for want of memory, and the
    // layer then leaves the child alone.
    static_cast<void>(layer->LinkChild(childID));
  }
  return SND_Success;
}

SNDRESULT CSndLayerContainer::RemoveChild(SndUniqueID childID) {
  for (CSndContainerLayer* const layer : m_layers) {
    static_cast<void>(layer->RemoveChildAssociation(childID));
  }
  return CSndMultiPlayNode::RemoveChild(childID);
}

SNDRESULT CSndLayerContainer::AddLayer(CSndContainerLayer* layer) {
  if (!m_layers.Append(layer, kLayerGrowth)) {
    return SND_Fail;
  }
  return SND_Success;
}

// ---- bank ------------------------------------------------------------------------------

SNDRESULT CSndLayerContainer::ReadFromBank(const uint8_t* data, uint32_t size, bool partialLoad,
                                           bool feedback) {
  plat::ByteReader reader(data, size);
  SNDRESULT result = ReadNodeBaseRecord(reader, partialLoad, feedback);
  if (result != SND_Success || partialLoad) {
    return result;
  }
  if (!CheckChildrenAndLayers(reader)) {
    return SND_Fail;
  }
  uint32_t childCount = 0;
  reader.U32(childCount);
  result = ReadChildren(reader, childCount);
  uint32_t layerCount = 0;
  if (result == SND_Success) {
    reader.U32(layerCount);
    if (layerCount != 0 && !m_layers.Reserve(m_layers.Count() + layerCount)) {
      result = SND_Fail;
    }
  }
  for (uint32_t i = 0; i < layerCount && result == SND_Success; ++i) {
    SndUniqueID layerID = 0;
    reader.U32(layerID);
    CSndContainerLayer* const layer = CSndContainerLayer::Create(layerID);
    if (layer == nullptr) {
      result = SND_Fail;
      break;
    }
    static_cast<void>(layer->SetOwner(this)); // nothing is associated yet
    result = layer->ReadFromBank(reader);
    if (result == SND_Success) {
      result = AddLayer(layer);
    }
    if (result != SND_Success) {
      static_cast<void>(layer->SetOwner(nullptr));
      layer->Release();
    }
  }
  if (result != SND_Success) {
    // Each child holds a reference on the node: kept, they would keep the failed node
    // alive in the node table, where a later bank would find it half read.
    ReleaseLayers();
    RemoveAllChildren();
  }
  return result;
}

// ---- play ------------------------------------------------------------------------------

SNDRESULT CSndLayerContainer::Play(SndPlaybackParams& params) {
  SndContinuousContext* const context = params.pContinuousContext;
  const bool continuous = params.continuousKind == 1 && context != nullptr && context->pList != nullptr;
  const uint32_t count = GetNumChildren();
  bool started = false;
  SNDRESULT result = SND_Success;
  for (uint32_t i = 0; i < count && i < GetNumChildren(); ++i) {
    CSndParameterNodeBase* const child = LookUpChild(GetChildIDAt(i));
    if (child == nullptr) {
      continue;
    }
    if (continuous && count > 1) {
      // Each child goes on on a list of its own naming the chain above, which goes on
      // once the last of them has ended.
      result = PlayOnSubChain(*child, params, context->pList, context->pauseCount);
    } else {
      SndPlaybackParams request = params;
      result = child->Play(request);
    }
    child->Release();
    if (result != SND_Success) {
      break;
    }
    started = true;
  }
  if (continuous && !started) {
    // Nothing of this container plays: the chain goes on with the next item above.
    const SNDRESULT next = SndPlayAndContinue(params);
    return next == SND_NotHandled ? SND_Success : next;
  }
  if (!started && result == SND_Success) {
    // No child of it is loaded, or it has none: nothing plays, and no end will come for
    // whoever waits on this play (a dynamic sequence would wait for its item for ever).
    return SND_Fail;
  }
  return result;
}
