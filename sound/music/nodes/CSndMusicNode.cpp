/*
 * Gives music segments and containers their common behaviour: lookups that climb towards the
 * parents, work that descends to the children, and the reading of the block their bank items
 * share. Children are reached by ID and looked up for each use, with a reference released once the
 * use is over. Playing and actions go through g_pMusicNodeHost, and actions then go on down the
 * tree. Preparing runs under a busy flag and undoes its finished steps when a later one fails.
 * ParseBlock must succeed before ApplyBlock runs, so that a block cut short changes nothing in the
 * node.
 */
#include "sound/music/nodes/CSndMusicNode.h"

#include <cmath>

#include "platform/system/ByteReader.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndNodeActionParams.h"
#include "sound/music/nodes/ISndMusicNodeHost.h"
#include "sound/music/nodes/SndMusicTime.h"

// Borrowed, not owned: the music engine points it at its renderer and clears it before freeing
// that renderer, so each use here tests for null.
ISndMusicNodeHost* g_pMusicNodeHost = nullptr;

namespace {

constexpr uint32_t kMaxChildren = 65535;
constexpr SNDRESULT kTooManyChildren = static_cast<SNDRESULT>(9);
constexpr SNDRESULT kWrongCategory = static_cast<SNDRESULT>(4);
// Five 32-bit fields of 4 bytes each, in the order ApplyBlock reads them.
constexpr size_t kStingerSize = 20;

} // namespace

// The caller owns the reference that comes with a non-null result and must call Release on it.
CSndParameterNodeBase* CSndMusicNode::LookUpNode(SndUniqueID id) {
  if (g_pIndex == nullptr) {
    return nullptr;
  }
  return static_cast<CSndParameterNodeBase*>(
      g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(id));
}

CSndMusicNode::~CSndMusicNode() {
  m_stingers.Term();
}

// ---- meter and stingers ------------------------------------------------------------------

SndMeterInfo CSndMusicNode::GetMeterInfo() const {
  // A parent that is not a music node fails the cast and is passed over, and the climb goes on
  // above it.
  for (const CSndParameterNodeBase* node = this; node != nullptr; node = node->GetParentNode()) {
    const auto* const music = dynamic_cast<const CSndMusicNode*>(node);
    if (music != nullptr && music->m_meterOverride) {
      return music->m_meter;
    }
  }
  return {};
}

SNDRESULT CSndMusicNode::SetMeter(double gridPeriodMs, double gridOffsetMs, float tempo, uint8_t beatsPerBar,
                                  uint8_t beatValue) {
  // Set before the conversion, so a meter that cannot be converted still makes the node answer
  // with the meter it holds instead of its parent's.
  m_meterOverride = true;
  return SndMusicConvertMeter(gridPeriodMs, gridOffsetMs, tempo, beatsPerBar, beatValue, SndMusicSampleRate(),
                              m_meter);
}

bool CSndMusicNode::GetStingers(SndPoolArray<SndMusicStinger>& out) const {
  // The chain up to the top, walked back down so that the nearest node's stingers win.
  SndPoolArray<const CSndMusicNode*> chain;
  for (const CSndParameterNodeBase* node = this; node != nullptr; node = node->GetParentNode()) {
    if (const auto* const music = dynamic_cast<const CSndMusicNode*>(node)) {
      if (!chain.Append(music, 8)) {
        return false;
      }
    }
  }
  // The chain was gathered from this node upwards, so its last entry is the top-most music node
  // and the countdown ends at this node.
  for (uint32_t level = chain.Count(); level-- > 0;) {
    const CSndMusicNode& node = *chain[level];
    for (const SndMusicStinger& stinger : node.m_stingers) {
      for (uint32_t i = 0; i < out.Count(); ++i) {
        if (out[i].triggerID == stinger.triggerID) {
          // The last entry fills the gap, so the order is not kept: with triggers A, B, C in
          // `out`, a nearer A leaves C, B and is then appended, giving C, B, A. One match is
          // enough to look for, as each append is preceded by this removal.
          out[i] = out[out.Count() - 1];
          out.Erase(out.Count() - 1);
          break;
        }
      }
      if (!out.Append(stinger)) {
        return false;
      }
    }
  }
  return true;
}

SNDRESULT CSndMusicNode::PrepareStingers() {
  for (uint32_t i = 0; i < m_stingers.Count(); ++i) {
    if (m_stingers[i].segmentID == 0) {
      continue; // plays nothing
    }
    const SNDRESULT result = PrepareNodeData(m_stingers[i].segmentID);
    if (result != SND_Success) {
      // The entry that failed is not undone, only those before it: a failure at index 2 unprepares
      // 0 and 1, again passing over those without a segment.
      for (uint32_t j = 0; j < i; ++j) {
        if (m_stingers[j].segmentID != 0) {
          UnPrepareNodeData(m_stingers[j].segmentID);
        }
      }
      return result;
    }
  }
  return SND_Success;
}

void CSndMusicNode::UnprepareStingers() {
  for (const SndMusicStinger& stinger : m_stingers) {
    if (stinger.segmentID != 0) {
      UnPrepareNodeData(stinger.segmentID);
    }
  }
}

// ---- children ------------------------------------------------------------------------------

SNDRESULT CSndMusicNode::CanAddChildOf(CSndParameterNodeBase& child, uint32_t allowed) const {
  if (GetNumChildren() >= kMaxChildren) {
    return kTooManyChildren;
  }
  const uint32_t category = child.GetCategory();
  // The range is tested first because shifting a 32-bit value by 32 or more is undefined. With
  // `allowed` 0x0C, categories 2 and 3 pass, while category 4 gives 0x10 and is refused.
  if (category >= 32 || (allowed & (1u << category)) == 0) {
    return kWrongCategory;
  }
  return CheckNewChild(child);
}

SNDRESULT CSndMusicNode::PrepareChildren() {
  for (uint32_t i = 0; i < GetNumChildren(); ++i) {
    CSndParameterNodeBase* const child = LookUpNode(GetChildIDAt(i));
    // An ID with no node in the table is passed over and does not fail the preparation.
    if (child == nullptr) {
      continue;
    }
    const SNDRESULT result = child->PrepareData();
    child->Release();
    if (result != SND_Success) {
      for (uint32_t j = 0; j < i; ++j) {
        if (CSndParameterNodeBase* const done = LookUpNode(GetChildIDAt(j))) {
          done->UnPrepareData();
          done->Release();
        }
      }
      return result;
    }
  }
  return SND_Success;
}

void CSndMusicNode::UnprepareChildren() {
  for (uint32_t i = 0; i < GetNumChildren(); ++i) {
    if (CSndParameterNodeBase* const child = LookUpNode(GetChildIDAt(i))) {
      child->UnPrepareData();
      child->Release();
    }
  }
}

SNDRESULT CSndMusicNode::PrepareData() {
  if (m_busy) {
    return SND_Success;
  }
  m_busy = true;
  const SNDRESULT result = DoPrepare();
  m_busy = false;
  return result;
}

void CSndMusicNode::UnPrepareData() {
  // Also while the node's own preparation runs: its undo of a failure reaches the node
  // through a stinger that names it, and the preparation undoes itself.
  if (m_busy) {
    return;
  }
  m_busy = true;
  DoUnprepare();
  m_busy = false;
}

SNDRESULT CSndMusicNode::DoPrepare() {
  SNDRESULT result = PrepareChildren();
  if (result != SND_Success) {
    return result;
  }
  result = PrepareExtras();
  if (result != SND_Success) {
    // PrepareExtras has already undone its own part when it fails, as PrepareChildren does, so
    // only the finished children are left to undo.
    UnprepareChildren();
  }
  return result;
}

void CSndMusicNode::DoUnprepare() {
  UnprepareChildren();
  UnprepareExtras();
}

// ---- playing -------------------------------------------------------------------------------

SNDRESULT CSndMusicNode::Play(SndPlaybackParams& params) {
  return g_pMusicNodeHost != nullptr ? g_pMusicNodeHost->PlayNode(*this, params) : SND_Fail;
}

SNDRESULT CSndMusicNode::ExecuteAction(const SndNodeActionParams& params) {
  // Only a segment seeks: a container answers 2, and its children are still told.
  SNDRESULT result = params.kind == SndNodeActionKind::Seek && !Seeks() ? SND_Fail : SND_Success;
  if (g_pMusicNodeHost != nullptr) {
    ISndMusicNodeHost& host = *g_pMusicNodeHost;
    switch (params.kind) {
    case SndNodeActionKind::Stop:
      result = host.Stop(*this, params.gameObj, params.transitionMs, params.curve, params.playingID);
      break;
    case SndNodeActionKind::Pause:
      result = host.Pause(*this, params.gameObj, params.transitionMs, params.curve);
      break;
    case SndNodeActionKind::Resume:
      result = host.Resume(*this, params.gameObj, params.transitionMs, params.curve, params.resumeAll);
      break;
    case SndNodeActionKind::Seek:
      if (Seeks()) {
        const bool snap = (params.seekFlags & kSndSeekSecondFlag) != 0;
        if ((params.seekFlags & kSndSeekFraction) != 0) {
          // NaN is tested first because it compares false with everything and would pass both
          // bounds. A fraction of -0.5 becomes 0 and 1.5 becomes 1.
          const float fraction = std::isnan(params.seekFraction) ? 0.0f
                                 : params.seekFraction < 0.0f    ? 0.0f
                                 : params.seekFraction > 1.0f    ? 1.0f
                                                                 : params.seekFraction;
          result = host.SeekPercent(*this, params.gameObj, fraction, snap);
        } else {
          result = host.SeekTimeAbsolute(*this, params.gameObj, params.seekMs, snap);
        }
      }
      break;
    default:
      break;
    }
  }
  // The test relies on the order of the action kinds. Only Pause passes true; the other kinds let
  // through pass false.
  if (params.global && params.kind <= SndNodeActionKind::Resume) {
    PauseTransitions(params.kind == SndNodeActionKind::Pause);
  }
  for (uint32_t i = GetNumChildren(); i-- > 0;) {
    // The reference is held until the child's own action has returned, so the child cannot be
    // freed in the middle of it.
    CSndParameterNodeBase* const child = LookUpNode(GetChildIDAt(i));
    if (child == nullptr) {
      continue;
    }
    const auto* const music = dynamic_cast<const CSndMusicNode*>(child);
    // A child that plays at top level on this game object has music of its own there, which an
    // action on this node must leave alone. Without a game object the test is false and the child
    // is not spared on that account.
    const bool ownTopLevel = params.gameObj != nullptr && music != nullptr && g_pMusicNodeHost != nullptr &&
                             g_pMusicNodeHost->PlaysAtTopLevel(*music, params.gameObj);
    if (!ownTopLevel && child->FirstReachedBy(params.walk)) {
      static_cast<void>(child->ExecuteAction(params));
    }
    child->Release();
  }
  // The node's own result: what the children answer is dropped.
  return result;
}

// The exceptions are matched against the children only; the node itself is acted on without a
// test, so a caller must not start at a node it wants spared. Seek has no case here.
void CSndMusicNode::ExecuteActionExcept(const SndNodeActionExceptParams& params) {
  if (g_pMusicNodeHost != nullptr) {
    ISndMusicNodeHost& host = *g_pMusicNodeHost;
    switch (params.kind) {
    case SndNodeActionKind::Stop:
      host.Stop(*this, params.gameObj, params.transitionMs, params.curve, 0);
      break;
    case SndNodeActionKind::Pause:
      host.Pause(*this, params.gameObj, params.transitionMs, params.curve);
      break;
    case SndNodeActionKind::Resume:
      host.Resume(*this, params.gameObj, params.transitionMs, params.curve, params.resumeAll);
      break;
    default:
      break;
    }
  }
  if (params.gameObj == nullptr && params.kind <= SndNodeActionKind::Resume) {
    PauseTransitions(params.kind == SndNodeActionKind::Pause);
  }
  for (uint32_t i = GetNumChildren(); i-- > 0;) {
    const SndUniqueID id = GetChildIDAt(i);
    // Tested by ID before the lookup, so there is no reference to release. The walk does not enter
    // the child's subtree from here either.
    if (params.except.Contains(id)) {
      continue;
    }
    CSndParameterNodeBase* const child = LookUpNode(id);
    if (child == nullptr) {
      continue;
    }
    const auto* const music = dynamic_cast<const CSndMusicNode*>(child);
    const bool ownTopLevel = params.gameObj != nullptr && music != nullptr && g_pMusicNodeHost != nullptr &&
                             g_pMusicNodeHost->PlaysAtTopLevel(*music, params.gameObj);
    if (!ownTopLevel && child->FirstReachedBy(params.walk)) {
      child->ExecuteActionExcept(params);
    }
    child->Release();
  }
}

// ---- the bank ------------------------------------------------------------------------------

bool CSndMusicNode::ParseBlock(plat::ByteReader& reader, Block& block) {
  // The count is checked against the bytes left before anything is skipped, so a false count ends
  // the parse here.
  if (!reader.U32(block.numChildren) || !reader.CanHold(block.numChildren, 4)) {
    return false;
  }
  block.childIDs = reader.Current();
  // After the IDs come 27 fixed bytes: 16 for the grid, 4 for the tempo, 3 single bytes and 4 for
  // the stinger count. With 2 children and 1 stinger the block takes 4 + 8 + 27 + 20 = 59 bytes.
  if (!reader.Skip(size_t{block.numChildren} * 4) || !reader.F64(block.gridPeriodMs) ||
      !reader.F64(block.gridOffsetMs) || !reader.F32(block.tempo) || !reader.U8(block.beatsPerBar) ||
      !reader.U8(block.beatValue) || !reader.U8(block.meterOverride) || !reader.U32(block.numStingers) ||
      !reader.CanHold(block.numStingers, kStingerSize)) {
    return false;
  }
  // Points into the item, as childIDs does, so the item's memory must outlive the Block.
  block.stingers = reader.Current();
  return reader.Skip(size_t{block.numStingers} * kStingerSize);
}

SNDRESULT CSndMusicNode::ApplyBlock(const Block& block) {
  plat::ByteReader children(block.childIDs, size_t{block.numChildren} * 4);
  // Children come first: when one is refused, the meter and stingers the node had are still
  // untouched.
  const SNDRESULT result = ReadChildren(children, block.numChildren);
  if (result != SND_Success) {
    AbandonRead();
    return result;
  }
  if (block.meterOverride != 0) {
    // A meter that cannot be converted leaves the previous one in force.
    static_cast<void>(
        SetMeter(block.gridPeriodMs, block.gridOffsetMs, block.tempo, block.beatsPerBar, block.beatValue));
  }
  // Emptied first, so that reading the node again replaces its stingers instead of adding to them.
  m_stingers.Term();
  if (block.numStingers != 0 && !m_stingers.Reserve(block.numStingers)) {
    AbandonRead();
    return SND_Fail;
  }
  plat::ByteReader stingers(block.stingers, size_t{block.numStingers} * kStingerSize);
  // The reads go unchecked because ParseBlock has already found room for numStingers records of
  // kStingerSize bytes.
  for (uint32_t i = 0; i < block.numStingers; ++i) {
    SndMusicStinger stinger;
    stingers.U32(stinger.triggerID);
    stingers.U32(stinger.segmentID);
    stingers.U32(stinger.syncType);
    stingers.U32(stinger.dontRepeatMs);
    stingers.U32(stinger.segmentsLookAhead);
    static_cast<void>(m_stingers.Append(stinger)); // reserved
  }
  return SND_Success;
}
