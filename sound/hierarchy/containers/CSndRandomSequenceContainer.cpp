/*
 * Chooses which children of a random or sequence container play and in what order, one per play or
 * one after another in a chain. ReadFromBank sets the modes, then the children, then the playlist
 * the picks run over. Play goes to PlayStep or PlayContinuous, which ask GetNextToPlay or
 * GetNextToPlayContinuous for a child; with several items these turn to PickRandom or
 * StepSequence. Picks change a SndPlaylistState, shared or per game object in step play, kept on
 * the chain's item in continuous play. A change of mode or items discards the container's own
 * states through ResetStates.
 */
#include "sound/hierarchy/containers/CSndRandomSequenceContainer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/system/ByteReader.h"
#include "platform/system/Random.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/ISndUpperRenderer.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/containers/CSndActionPlayAndContinue.h"
#include "sound/hierarchy/containers/CSndContinuationList.h"
#include "sound/hierarchy/containers/CSndContinuousPlaybackInstance.h"
#include "sound/hierarchy/containers/SndContinuousContext.h"
#include "sound/pipeline/SndOutputTiming.h"

namespace {

constexpr SNDRESULT kDuplicateItem = static_cast<SNDRESULT>(35);
constexpr uint32_t kLinearCurve = 4;
[[maybe_unused]] constexpr uint8_t kRandomMode = 0;
constexpr uint8_t kSequenceMode = 1;

} // namespace

// ---- play history ------------------------------------------------------------------

void SndPlayHistoryOps::Push(SndPlayHistory& history, uint16_t index, bool continuous) {
  // Past kMaxLevels the depth still counts but nothing is stored. The shift needs kMaxLevels to be
  // no more than 32.
  if (history.depth < SndPlayHistory::kMaxLevels) {
    history.positions[history.depth] = index;
    const uint32_t bit = 1u << history.depth;
    // The bit is written in both cases, since UnwindToContinuous lowers the depth and leaves old
    // bits standing.
    history.continuousBits = continuous ? (history.continuousBits | bit) : (history.continuousBits & ~bit);
  }
  // Stops at the largest value: wrapped to 0, the next push would overwrite the first level.
  if (history.depth != std::numeric_limits<uint32_t>::max()) {
    ++history.depth;
  }
}

bool SndPlayHistoryOps::IsContinuous(const SndPlayHistory& history, uint32_t level) {
  return level < SndPlayHistory::kMaxLevels && ((history.continuousBits >> level) & 1u) != 0;
}

// Drops step levels from the deep end until a continuous one is last: continuous, step, step goes
// from depth 3 to 1. Levels past kMaxLevels count as step and go too.
void SndPlayHistoryOps::UnwindToContinuous(SndPlayHistory& history) {
  // At depth 0 there is no level below to ask about.
  while (history.depth > 0 && !IsContinuous(history, history.depth - 1)) {
    --history.depth;
  }
}

// At 48000 samples per second 10 ms gives 480. Zero, negative, NaN and infinite times give 0. The
// check against the largest uint32_t comes before the cast, which is undefined for a double out of
// range.
uint32_t SndMsToSamples(float ms) {
  if (!std::isfinite(ms) || !(ms > 0.0f)) {
    return 0;
  }
  const double samples = std::round(static_cast<double>(g_SndOutputTiming.sampleRate) * ms * 0.001);
  if (samples >= static_cast<double>(std::numeric_limits<uint32_t>::max())) {
    return std::numeric_limits<uint32_t>::max();
  }
  return static_cast<uint32_t>(samples);
}

// ---- construction ------------------------------------------------------------------

CSndRandomSequenceContainer* CSndRandomSequenceContainer::Create(SndUniqueID id, uint8_t playMode) {
  auto* const node = SndNew<CSndRandomSequenceContainer>(g_DefaultPoolId, id, playMode);
  if (node == nullptr) {
    return nullptr;
  }
  // The constructor cannot return a failure, so a missing playlist is the sign of it. The node is
  // deleted before it gets into the table, where others could find it.
  if (node->m_pPlaylist == nullptr) {
    SndDelete(g_DefaultPoolId, node);
    return nullptr;
  }
  g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*node);
  return node;
}

CSndRandomSequenceContainer::CSndRandomSequenceContainer(SndUniqueID id, uint8_t playMode)
    : CSndParentNode(id),
      m_flags(static_cast<uint8_t>((playMode & kSndRSPlayModeMask) | kSndRSResetEachPlay | kSndRSGlobal)) {
  // The playlist's kind is given when it is made and must agree with the mode bits, so SetPlayMode
  // makes a new one.
  m_pPlaylist =
      SndNew<SndContainerPlaylist>(g_DefaultPoolId, (playMode & kSndRSPlayModeMask) == kSequenceMode);
}

CSndRandomSequenceContainer::~CSndRandomSequenceContainer() {
  DestroyStates();
  m_objectStates.Term();
  if (m_pPlaylist != nullptr) {
    SndDelete(g_DefaultPoolId, m_pPlaylist);
    m_pPlaylist = nullptr;
  }
  m_flags &= ~kSndRSUseWeights;
}

SNDRESULT CSndRandomSequenceContainer::CanAddChild(CSndParameterNodeBase& child) {
  return CheckContainerChild(child);
}

// ---- bank --------------------------------------------------------------------------

SNDRESULT CSndRandomSequenceContainer::ReadFromBank(const uint8_t* data, uint32_t size, bool partialLoad,
                                                    bool feedback) {
  plat::ByteReader reader(data, size);
  SNDRESULT result = ReadNodeBaseRecord(reader, partialLoad, feedback);
  if (result != SND_Success || partialLoad) {
    return result;
  }
  uint16_t loopCount = 0;
  float time = 0.0f;
  float randomMin = 0.0f;
  float randomMax = 0.0f;
  uint16_t avoidRepeat = 0;
  uint8_t transitionMode = 0;
  uint8_t randomMode = 0;
  uint8_t playMode = 0;
  uint8_t unused = 0;
  uint8_t resetEachPlay = 0;
  uint8_t restartBackward = 0;
  uint8_t continuous = 0;
  uint8_t global = 0;
  uint32_t childCount = 0;
  // The reads stop at the first that fails. They take 28 bytes: 2 + 3 * 4 + 2 + 8 + 4. The child
  // count is held against the bytes left, 4 per ID, before any of these settings is changed.
  if (!reader.U16(loopCount) || !reader.F32(time) || !reader.F32(randomMin) || !reader.F32(randomMax) ||
      !reader.U16(avoidRepeat) || !reader.U8(transitionMode) || !reader.U8(randomMode) ||
      !reader.U8(playMode) || !reader.U8(unused) || !reader.U8(resetEachPlay) ||
      !reader.U8(restartBackward) || !reader.U8(continuous) || !reader.U8(global) ||
      !reader.U32(childCount) || !reader.CanHold(childCount, 4)) {
    return SND_Fail;
  }
  if (playMode > kSequenceMode || randomMode > 1) {
    return SND_InvalidParameter;
  }
  SetLoopCount(loopCount);
  SetTransitionTimes(time, randomMin, randomMax);
  SetAvoidRepeatCount(avoidRepeat);
  SetTransitionMode(transitionMode);
  SetRandomMode(randomMode);
  // Must come before the items: it replaces the playlist with an empty one and clears
  // kSndRSUseWeights. A failure here has no children to take back yet.
  result = SetPlayMode(playMode);
  if (result != SND_Success) {
    return result;
  }
  SetResetEachPlay(resetEachPlay != 0);
  SetRestartBackward(restartBackward != 0);
  SetContinuous(continuous != 0);
  SetGlobal(global != 0);

  result = ReadChildren(reader, childCount);
  uint16_t itemCount = 0;
  if (result == SND_Success && (!reader.U16(itemCount) || !reader.CanHold(itemCount, 5))) {
    result = SND_Fail;
  }
  for (uint32_t i = 0; i < itemCount && result == SND_Success; ++i) {
    SndUniqueID id = 0;
    uint8_t weight = 0;
    // CanHold has already checked for 5 bytes per item, 4 of ID and 1 of weight, so these reads
    // are not tested.
    reader.U32(id);
    reader.U8(weight);
    result = AddPlaylistItem(id, weight);
  }
  if (result != SND_Success) {
    // Each child holds a reference on the node: kept, they would keep the failed node
    // alive in the node table, where a later bank would find it half read.
    RemoveAllChildren();
    m_pPlaylist->RemoveAll();
  }
  return result;
}

// ---- settings ----------------------------------------------------------------------

void CSndRandomSequenceContainer::SetFlag(uint8_t bit, bool on) {
  // Picks made under the old setting no longer count: the states go, and a container that has
  // played is stopped.
  m_flags = on ? static_cast<uint8_t>(m_flags | bit) : static_cast<uint8_t>(m_flags & ~bit);
  ResetStates();
}

void CSndRandomSequenceContainer::SetAvoidRepeatCount(uint16_t count) {
  m_avoidRepeat = count;
  ResetStates();
}

// Fills the low four bits of m_modeByte; SetRandomMode owns bits 4 and 5. From 0x13, mode 2 here
// gives 0x12, and random mode 0 then gives 0x02.
void CSndRandomSequenceContainer::SetTransitionMode(uint8_t mode) {
  m_modeByte = static_cast<uint8_t>((m_modeByte & 0xF0) | (mode & 0x0F));
  ResetStates();
}

void CSndRandomSequenceContainer::SetRandomMode(uint8_t mode) {
  m_modeByte = static_cast<uint8_t>((m_modeByte & 0xCF) | ((mode & 0x3) << 4));
  ResetStates();
}

// Drops the items along with the old playlist, so they have to be added again. When no new one can
// be made m_pPlaylist stays null, which the methods that choose a child treat as length 0.
SNDRESULT CSndRandomSequenceContainer::SetPlayMode(uint8_t mode) {
  m_flags =
      static_cast<uint8_t>((m_flags & ~kSndRSPlayModeMask & ~kSndRSUseWeights) | (mode & kSndRSPlayModeMask));
  if (m_pPlaylist != nullptr) {
    SndDelete(g_DefaultPoolId, m_pPlaylist);
  }
  m_pPlaylist = SndNew<SndContainerPlaylist>(g_DefaultPoolId, (mode & kSndRSPlayModeMask) == kSequenceMode);
  ResetStates();
  return m_pPlaylist != nullptr ? SND_Success : SND_InsufficientMemory;
}

// No ResetStates here: the times play no part in the picks, and GetTransitionTime reads them at
// each call.
void CSndRandomSequenceContainer::SetTransitionTimes(float ms, float randomMin, float randomMax) {
  m_transitionTime = ms;
  m_transitionMin = randomMin;
  m_transitionMax = randomMax;
}

SNDRESULT CSndRandomSequenceContainer::AddPlaylistItem(SndUniqueID id, uint8_t weight) {
  if (m_pPlaylist == nullptr) {
    return SND_Fail;
  }
  // A sequence may name the same child several times; a random playlist holds an ID once.
  if (!m_pPlaylist->IsSequence() && m_pPlaylist->Exists(id)) {
    return kDuplicateItem;
  }
  if (!m_pPlaylist->Add(id, weight)) {
    return SND_InsufficientMemory;
  }
  // The flag stays set when that item is removed later; SetPlayMode clears it.
  if (weight != SndContainerPlaylist::kDefaultWeight) {
    m_flags |= kSndRSUseWeights;
  }
  ResetStates();
  return SND_Success;
}

void CSndRandomSequenceContainer::RemovePlaylistItem(SndUniqueID id) {
  if (m_pPlaylist != nullptr) {
    m_pPlaylist->Remove(id);
    ResetStates();
  }
}

// The setters call this while a bank is read as well; as long as Play has not run, it returns once
// the states are gone.
void CSndRandomSequenceContainer::ResetStates() {
  DestroyStates();
  if (m_played == 0) {
    return;
  }
  if (g_pAudioMgr != nullptr) {
    g_pAudioMgr->ClearPausedPendingItems(GetID());
    g_pAudioMgr->ClearPendingItems(GetID());
  }
  Stop(nullptr, 0, 0, kLinearCurve);
}

// The map holds bare pointers, so each state is deleted before the map is emptied. States of
// running chains sit on their list items and are not touched. GetOrCreateState makes new ones when
// next asked.
void CSndRandomSequenceContainer::DestroyStates() {
  for (auto& entry : m_objectStates) {
    DestroyState(entry.value);
  }
  m_objectStates.Term();
  DestroyState(m_pGlobalState);
  m_pGlobalState = nullptr;
}

void CSndRandomSequenceContainer::DestroyState(SndPlaylistState* state) {
  if (state != nullptr) {
    SndDelete(g_DefaultPoolId, state);
  }
}

void CSndRandomSequenceContainer::ClearGameObject(CSndRegisteredObj* gameObj) {
  CSndParentNode::ClearGameObject(gameObj);
  // Entries are keyed by the object's address: one left behind would be found by a later object at
  // the same address.
  if (SndPlaylistState* const* const found = m_objectStates.Find(gameObj)) {
    DestroyState(*found);
    m_objectStates.Unset(gameObj);
  }
}

void CSndRandomSequenceContainer::SetParamComplex(SndRTPCSubscription* subscription, uint32_t paramID,
                                                  uint32_t rtpcID, float value, CSndRegisteredObj* gameObj,
                                                  const SndGameObjList* keepOwn) {
  if (paramID == kTransitionTimeParam) {
    return; // read when a transition time is computed
  }
  CSndParentNode::SetParamComplex(subscription, paramID, rtpcID, value, gameObj, keepOwn);
}

// ---- states ------------------------------------------------------------------------

SndPlaylistState* CSndRandomSequenceContainer::NewState() {
  auto* const state = SndNew<SndPlaylistState>(g_DefaultPoolId);
  // A sequence needs its index and direction alone; the rest prepares random picks. A failed
  // allocation leaves here as null too.
  if (state == nullptr || IsSequence()) {
    return state;
  }
  const uint16_t length = m_pPlaylist != nullptr ? m_pPlaylist->Length() : 0;
  const uint32_t total = UsesWeights() && m_pPlaylist != nullptr
                             ? m_pPlaylist->TotalWeight()
                             : uint32_t{length} * SndContainerPlaylist::kDefaultWeight;
  if (!state->InitRandom(length, total, m_avoidRepeat)) {
    DestroyState(state);
    return nullptr;
  }
  // The picks to go until the cycle ends: with weights 50, 0 and 50 it is 2.
  state->cycleCount = PickableCount();
  return state;
}

uint16_t CSndRandomSequenceContainer::PickableCount() const {
  const uint16_t length = m_pPlaylist != nullptr ? m_pPlaylist->Length() : 0;
  if (!UsesWeights()) {
    return length;
  }
  // An item of weight 0 is never picked: it neither ends a cycle nor takes a place
  // that the avoid-repeat rule keeps.
  uint16_t count = 0;
  for (uint16_t i = 0; i < length; ++i) {
    count = static_cast<uint16_t>(count + (m_pPlaylist->GetWeight(i) != 0 ? 1 : 0));
  }
  return count;
}

SndPlaylistState* CSndRandomSequenceContainer::GetOrCreateState(CSndRegisteredObj* gameObj) {
  if ((m_flags & kSndRSGlobal) != 0) {
    if (m_pGlobalState == nullptr) {
      m_pGlobalState = NewState();
    }
    return m_pGlobalState;
  }
  if (SndPlaylistState* const* const found = m_objectStates.Find(gameObj)) {
    return *found;
  }
  SndPlaylistState* const state = NewState();
  if (state == nullptr) {
    return nullptr;
  }
  // The object tells the container when it goes, so that its state goes with it.
  if ((gameObj != nullptr && gameObj->SetNodeAsModified(GetID()) != SND_Success) ||
      m_objectStates.Set(gameObj, state) == nullptr) {
    // If it was the map that failed, the object stays marked; ClearGameObject then finds no entry
    // and deletes nothing.
    DestroyState(state);
    return nullptr;
  }
  return state;
}

// ---- picks -------------------------------------------------------------------------

uint16_t CSndRandomSequenceContainer::PickRandom(SndPlaylistState& state, bool& valid, SndLoopRecord* loop) {
  // Shuffle leaves out items played in this cycle or still excluded; the standard mode leaves out
  // excluded ones alone, and those only with an avoid-repeat count. A state with fewer bits than
  // the playlist has items gives no pick.
  valid = true;
  const uint16_t length = m_pPlaylist->Length();
  if (length == 0 || state.BitCount() < length) {
    valid = false;
    return 0;
  }
  if (state.cycleCount == 0) {
    // The end of a cycle uses up a pass of the chain's loop. Step play hands in no loop, so its
    // cycles have no limit.
    if (loop != nullptr && !loop->NextPass()) {
      valid = false;
      return 0;
    }
    state.cycleCount = PickableCount();
    state.ClearPlayed();
    state.remainingCount = length;
    if (IsShuffle()) {
      uint32_t excluded = 0;
      // Recent picks stay excluded across the cycle's end, so their weight is not on offer yet.
      // The standard mode needs no reset of remainingWeight, as UpdateAvoidRepeatHistory carries
      // it from pick to pick.
      for (uint32_t i = 0; i < state.history.Count(); ++i) {
        excluded += m_pPlaylist->GetWeight(state.history[i]);
      }
      state.remainingWeight = state.totalWeight - std::min(excluded, state.totalWeight);
    }
    // With 4 items and 1 in the history, 3 can open the new cycle.
    state.remainingCount = static_cast<uint16_t>(
        state.remainingCount - std::min<uint32_t>(state.history.Count(), state.remainingCount));
  }
  const bool weights = UsesWeights();
  // Nothing left to pick from (every weight 0, every item excluded): no child, where a
  // draw would divide by zero.
  if ((weights && state.remainingWeight == 0) || (!weights && state.remainingCount == 0)) {
    valid = false;
    return 0;
  }
  const auto drawn = static_cast<uint32_t>(plat::Rand());
  const int64_t r =
      weights ? int64_t{drawn % state.remainingWeight} : int64_t{(drawn % state.remainingCount) & 0xFFFF};
  const bool shuffle = IsShuffle();
  // Starts at -1 so that an item of weight w covers w values of r. Weights 50, 30 and 20 cover 0
  // to 49, 50 to 79 and 80 to 99; with r = 79 the sum runs through 49, reaches 79 and picks
  // position 1. Weight 0 covers no value.
  int64_t accumulated = -1;
  bool found = false;
  uint16_t pick = 0;
  for (uint16_t i = 0; i < length; ++i) {
    const bool skip =
        shuffle ? (state.IsPlayed(i) || state.IsExcluded(i)) : (m_avoidRepeat != 0 && state.IsExcluded(i));
    if (skip) {
      continue;
    }
    accumulated += weights ? m_pPlaylist->GetWeight(i) : 1;
    if (accumulated >= r) {
      pick = i;
      found = true;
      break;
    }
  }
  if (!found) {
    valid = false;
    return 0;
  }
  if (!shuffle) {
    // An item picked again does not shorten the cycle: with three items, A, B, A, C takes
    // cycleCount from 3 to 2, 1, 1 and 0. The history comes after, since it may set cycleCount to
    // 0, which a later decrement would wrap.
    if (!state.IsPlayed(pick)) {
      state.SetPlayed(pick, true);
      --state.cycleCount;
    }
    UpdateAvoidRepeatHistory(state, pick);
    return pick;
  }
  const uint16_t pickable = PickableCount();
  // Without an avoid-repeat count shuffle still holds back the last pick, so that it does not open
  // the next cycle too. The cap leaves one item free: a count of 5 with 3 pickable items keeps 2.
  const uint32_t kept =
      std::min<uint32_t>(m_avoidRepeat != 0 ? m_avoidRepeat : 1, pickable > 0 ? pickable - 1u : 0u);
  const uint8_t weight = m_pPlaylist->GetWeight(pick);
  state.remainingWeight -= std::min<uint32_t>(weight, state.remainingWeight);
  if (state.remainingCount != 0) {
    --state.remainingCount;
  }
  if (state.cycleCount != 0) {
    --state.cycleCount;
  }
  state.SetPlayed(pick, true);
  if (!state.history.Append(pick, 1)) {
    // Without room in the history the pick stands, but the zero makes the next pick begin a new
    // cycle and recount.
    state.cycleCount = 0;
    return pick;
  }
  state.SetExcluded(pick, true);
  if (state.history.Count() > kept) {
    const uint16_t oldest = state.history[0];
    state.history.Erase(0);
    state.SetExcluded(oldest, false);
    // A played item waits for the next cycle; an unplayed one is on offer again. Take A to D with
    // one kept: after D ends a cycle 3 are on offer, picking A makes it 2, and D, unplayed in the
    // new cycle, makes it 3 again.
    if (!state.IsPlayed(oldest)) {
      state.remainingWeight += m_pPlaylist->GetWeight(oldest);
      ++state.remainingCount;
    }
  }
  return pick;
}

// Bookkeeping of the standard mode, for picks and for the walk in GetNextToPlay. An item is on
// offer again as soon as it leaves the history, played or not. With 5 items on offer and a count
// of 2, remainingCount goes to 4, then 3, and stays there: the third pick takes one away and frees
// the oldest.
void CSndRandomSequenceContainer::UpdateAvoidRepeatHistory(SndPlaylistState& state, uint16_t index) {
  if (m_avoidRepeat == 0) {
    return;
  }
  if (state.remainingCount != 0) {
    --state.remainingCount;
  }
  if (!state.history.Append(index, 1)) {
    state.cycleCount = 0;
    return;
  }
  state.SetExcluded(index, true);
  const uint8_t weight = m_pPlaylist->GetWeight(index);
  // Taken off after the append has worked: a new cycle recounts remainingCount, but in this mode
  // not remainingWeight.
  state.remainingWeight -= std::min<uint32_t>(weight, state.remainingWeight);
  const uint16_t pickable = PickableCount();
  const uint32_t kept = std::min<uint32_t>(m_avoidRepeat, pickable > 0 ? pickable - 1u : 0u);
  if (state.history.Count() > kept) {
    const uint16_t oldest = state.history[0];
    state.history.Erase(0);
    state.SetExcluded(oldest, false);
    ++state.remainingCount;
    state.remainingWeight += m_pPlaylist->GetWeight(oldest);
  }
}

// Three items give 0, 1, 2, 0 going forward, and 0, 1, 2, 1, 0, 1, 2 with kSndRSRestartBackward. A
// pass ends on the wrap to 0, or on the turn at the front. An index of -1 stands before the first
// item.
uint16_t CSndRandomSequenceContainer::StepSequence(SndPlaylistState& state, bool& valid,
                                                   SndLoopRecord* loop) {
  valid = true;
  const auto length = static_cast<int32_t>(m_pPlaylist->Length());
  if (length == 0) {
    valid = false;
    return 0;
  }
  const auto wrapped = [&]() {
    // The state has already moved when the loop refuses a further pass, so with `valid` false the
    // caller must ignore the returned position.
    if (loop != nullptr && !loop->NextPass()) {
      valid = false;
    }
  };
  if (length == 1) {
    // Back and forth over one item stays on it; each step is a new pass.
    const bool first = state.index < 0;
    state.index = 0;
    state.forward = 1;
    if (!first) {
      wrapped();
    }
    return 0;
  }
  if (state.forward != 0) {
    if (state.index + 1 != length) {
      state.index = std::max(state.index + 1, int32_t{0});
    } else if ((m_flags & kSndRSRestartBackward) != 0) {
      state.index -= 1;
      state.forward = 0;
    } else {
      state.index = 0;
      wrapped();
    }
  } else if (state.index > 0) {
    state.index -= 1;
  } else {
    state.index = 1;
    state.forward = 1;
    wrapped();
  }
  return static_cast<uint16_t>(state.index);
}

// ---- step play ---------------------------------------------------------------------

CSndParameterNodeBase* CSndRandomSequenceContainer::GetNextToPlay(CSndRegisteredObj* gameObj, uint16_t& index,
                                                                  SndUniqueID& childID) {
  const uint16_t length = m_pPlaylist != nullptr ? m_pPlaylist->Length() : 0;
  if (length == 0) {
    return nullptr;
  }
  if (length == 1) {
    index = 0;
    childID = m_pPlaylist->ID(0);
    return LookUpChild(childID);
  }
  SndPlaylistState* const state = GetOrCreateState(gameObj);
  if (state == nullptr) {
    return nullptr;
  }
  const bool sequence = IsSequence();
  const bool walkOn = !sequence && !IsShuffle();
  uint16_t current = 0;
  // One try per position bounds the search when children are missing. Sequence and shuffle make a
  // fresh pick each time, which moves the state on.
  for (uint16_t attempt = 0; attempt < length; ++attempt) {
    bool valid = true;
    if (attempt == 0 || !walkOn) {
      current = sequence ? StepSequence(*state, valid, nullptr) : PickRandom(*state, valid, nullptr);
      if (!valid) {
        return nullptr;
      }
    } else {
      // After a missing child the standard mode walks on from it, past the items the
      // avoid-repeat rule excludes and those of weight 0, which no pick gives.
      bool taken = false;
      for (uint16_t step = 0; step < length && !taken; ++step) {
        current = static_cast<uint16_t>((current + 1) % length);
        taken = (m_avoidRepeat == 0 || !state->IsExcluded(current)) &&
                (!UsesWeights() || m_pPlaylist->GetWeight(current) != 0);
      }
      if (!taken) {
        return nullptr;
      }
      // The position reached enters the history like a pick, while the cycle count stays as
      // PickRandom left it.
      UpdateAvoidRepeatHistory(*state, current);
    }
    CSndParameterNodeBase* const child = LookUpChild(m_pPlaylist->ID(current));
    if (child != nullptr) {
      index = current;
      childID = m_pPlaylist->ID(current);
      return child;
    }
  }
  return nullptr;
}

SNDRESULT CSndRandomSequenceContainer::Play(SndPlaybackParams& params) {
  m_played = 1;
  if ((m_flags & kSndRSContinuous) == 0) {
    return PlayStep(params);
  }
  // A continuous container starts a chain of its own, or walks on the chain's list
  // inside one. One that is not plays one child per play, in a chain as well: the
  // request passes through it.
  SndContinuousContext own;
  SndContinuousContext* const outer = params.pContinuousContext;
  const bool starts = params.continuousKind == 0 || outer == nullptr || outer->pList == nullptr;
  if (starts) {
    own.pList = CSndContinuationList::Create();
    if (own.pList == nullptr) {
      return SND_Fail;
    }
    if (outer != nullptr) {
      own.pauseCount = outer->pauseCount;
    }
    params.continuousKind = 1;
    // The items of a dynamic sequence's item are the sequence's to make: their ends
    // hand over to the sequence's next item.
    if (params.pSequence == nullptr) {
      params.pCreator = this;
    }
    params.pContinuousContext = &own;
  }
  const SNDRESULT result = PlayContinuous(params);
  if (starts) {
    // `own` lives on this stack, so the request must not point to it after the return.
    params.pContinuousContext = outer;
    own.pList->Release(); // the chain's items keep their own
  }
  return result;
}

SNDRESULT CSndRandomSequenceContainer::PlayStep(SndPlaybackParams& params) {
  uint16_t index = 0;
  SndUniqueID childID = 0;
  CSndParameterNodeBase* const child = GetNextToPlay(params.gameObj, index, childID);
  if (child == nullptr) {
    // Outside a chain, having no child is a failure. Inside one the chain goes on with its next
    // item, and SND_NotHandled from it counts as success.
    if (params.continuousKind == 0) {
      return SND_Fail;
    }
    const SNDRESULT result = PlayAndContinue(params);
    return result == SND_NotHandled ? SND_Success : result;
  }
  // Done before the play, so that containers further down record their positions below this one.
  SndPlayHistoryOps::Push(params.playHistory, index, false);
  const SNDRESULT result = child->Play(params);
  child->Release();
  return result;
}

SNDRESULT CSndRandomSequenceContainer::PlayContinuous(SndPlaybackParams& params) {
  CSndContinuationList* const list = params.pContinuousContext->pList;
  SndContinueListItem* const item = list->Append();
  if (item == nullptr) {
    return SND_Fail;
  }
  item->pContainer = this;
  AddRef();
  item->loop = GetLoopRecord();
  uint16_t index = 0;
  SndUniqueID childID = 0;
  CSndParameterNodeBase* const child =
      GetNextToPlayContinuous(params.gameObj, index, childID, item->pState, item->loop);
  if (child == nullptr) {
    // This level has nothing more to play, so it leaves the list before the chain is asked for
    // what comes next.
    list->Pop();
    const SNDRESULT result = PlayAndContinue(params);
    return result == SND_NotHandled ? SND_Success : result;
  }
  SndPlayHistoryOps::Push(params.playHistory, index, true);
  // A continuous container below appends its own level to this same list during the play.
  const SNDRESULT result = child->Play(params);
  child->Release();
  return result;
}

SNDRESULT CSndRandomSequenceContainer::PlayAndContinue(SndPlaybackParams& params) {
  return SndPlayAndContinue(params);
}

CSndPlaybackInstance* CSndRandomSequenceContainer::CreatePlaybackInstance(CSndSource* source,
                                                                          SndPlaybackParams& params,
                                                                          const SndPriorityRecord& priority) {
  if (params.continuousKind == 0 || g_pUpperRenderer == nullptr) {
    return CSndParentNode::CreatePlaybackInstance(source, params, priority);
  }
  CSndParameterNodeBase* const node = g_pUpperRenderer->GetPlayingNode();
  if (node == nullptr) {
    return nullptr;
  }
  // An item of a paused chain starts paused.
  if (params.pContinuousContext != nullptr && params.pContinuousContext->pauseCount > 0) {
    params.startPaused = 1;
  }
  // A chain keeps one sequence ID from item to item.
  uint32_t sequenceID = params.continuationID;
  if (sequenceID == 0) {
    sequenceID = SndNewContinuationID();
    params.continuationID = sequenceID;
  }
  return SndNew<CSndContinuousPlaybackInstance>(g_DefaultPoolId, *node, source, params, sequenceID, priority,
                                                this);
}

// ---- media -------------------------------------------------------------------------

SNDRESULT CSndRandomSequenceContainer::PrepareData() {
  return PrepareAllChildren();
}

void CSndRandomSequenceContainer::UnPrepareData() {
  UnprepareAllChildren();
}

// ---- continuous play ---------------------------------------------------------------

CSndParameterNodeBase* CSndRandomSequenceContainer::GetNextToPlayContinuous(CSndRegisteredObj* gameObj,
                                                                            uint16_t& index,
                                                                            SndUniqueID& childID,
                                                                            SndPlaylistState*& itemState,
                                                                            SndLoopRecord& loop) {
  const uint16_t length = m_pPlaylist != nullptr ? m_pPlaylist->Length() : 0;
  if (length == 0) {
    return nullptr;
  }
  bool valid = true;
  uint16_t picked = 0;
  if (length == 1) {
    // One item needs no state: a finite count of 2 gives two plays, then null. The infinite flag
    // leaves the count alone, though it must still be at least 1.
    if (loop.count < 1) {
      return nullptr;
    }
    if ((loop.flags & SndLoopRecord::kInfinite) == 0) {
      --loop.count;
    }
  } else if (!IsSequence()) {
    // A random chain picks from a state of its own, so it does not move the container's shared
    // ones.
    if (itemState == nullptr) {
      itemState = NewState();
      if (itemState == nullptr) {
        return nullptr;
      }
    }
    picked = PickRandom(*itemState, valid, &loop);
  } else if ((m_flags & kSndRSResetEachPlay) == 0 && itemState == nullptr) {
    SndPlaylistState* const shared = GetOrCreateState(gameObj);
    itemState = NewState();
    if (shared == nullptr || itemState == nullptr) {
      DestroyState(itemState);
      itemState = nullptr;
      return nullptr;
    }
    // A run's first step leaves the shared state alone, as that is already one step behind: from a
    // shared index of 1 going forward over three items, the run plays 2 and the shared index stays
    // 1.
    itemState->CopySequence(*shared);
    picked = StepSequence(*itemState, valid, &loop);
  } else {
    if (itemState == nullptr) {
      itemState = NewState();
      if (itemState == nullptr) {
        return nullptr;
      }
      // A position in the global state is taken over by one run; the -1 sends the next one to the
      // front.
      if (m_pGlobalState != nullptr) {
        itemState->index = m_pGlobalState->index;
        m_pGlobalState->index = -1;
      }
    }
    picked = StepSequence(*itemState, valid, &loop);
    if ((m_flags & kSndRSResetEachPlay) == 0) {
      // Where the run stands goes back to the object's state, one step behind, so that
      // a play that follows a stopped run takes up the item that was playing.
      if (SndPlaylistState* const shared = GetOrCreateState(gameObj)) {
        shared->forward = itemState->forward;
        // Going forward at 2, 1 is stored and the next run steps to 2; going backward at 1, 2 is
        // stored and the next run steps down to 1. When the loop refuses a wrap to 0, -1 is stored
        // and the next run begins at the front.
        shared->index = itemState->forward != 0 ? itemState->index - 1 : itemState->index + 1;
        if (shared->index + 1 == length && (m_flags & kSndRSRestartBackward) == 0) {
          shared->index = -1;
        }
        if (shared->index == 0 && shared->forward == 0) {
          shared->forward = 1;
        }
      }
    }
  }
  if (!valid) {
    return nullptr;
  }
  // A child that cannot be found ends this level, as PlayContinuous pops it on null; GetNextToPlay
  // tries further positions instead.
  index = picked;
  childID = m_pPlaylist->ID(picked);
  return LookUpChild(childID);
}

// The result is in milliseconds. A time of 1000 with a range of -200 to 300 gives 800 for a draw
// of 0 and 1300 for a draw of 32767.
float CSndRandomSequenceContainer::GetTransitionTime(CSndRegisteredObj* gameObj) {
  float time = m_transitionTime + m_transitionMin;
  if (m_transitionMax != m_transitionMin) {
    time += static_cast<float>(plat::Rand()) * (1.0f / 32767.0f) * (m_transitionMax - m_transitionMin);
  }
  if (IsRTPCDriven(kTransitionTimeParam)) {
    // The parameter's value adds to the time at 1000 ms per unit, so 0.5 adds 500 ms.
    time += GetRTPCValue(kTransitionTimeParam, gameObj) * 1000.0f;
  }
  // NaN fails the comparison and becomes 0 as a negative does. A time without end (the
  // bank's, or a sum past the largest number) is the longest there is: as none, it would
  // give no time at all between items.
  if (!(time > 0.0f)) {
    return 0.0f;
  }
  return std::min(time, std::numeric_limits<float>::max());
}
