/*
 * Admits, starts, lists and ends playback instances, and passes pipeline calls on to the lower
 * engine. A play is weighed by priority against memory use and play counts, then gets an instance,
 * a reserved share of queue items and a place at the tail of a linked list. Stops, pauses, resumes
 * and kills walk that list but take nothing out of it: an instance leaves when ProcessCommands
 * meets its Destroyed report, or in Term. Init must come before the first play, since no share can
 * be reserved until then.
 */
#include "sound/pipeline/instances/CSndUpperRenderer.h"

#include <algorithm>
#include <cmath>

#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/CSndPlaybackInstanceAware.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/SndEngineTypes.h"
#include "sound/core/engine/SndExternalSourceArray.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/hierarchy/containers/SndContinuousContext.h"
#include "sound/hierarchy/nodes/CSndParameterNode.h"
#include "sound/hierarchy/sources/CSndSource.h"
#include "sound/pipeline/ISndListenerView.h"
#include "sound/pipeline/instances/ISndLowerEngine.h"

namespace {

// The codec of a source the game supplies at post time.
constexpr uint32_t kExternalSourceCodec = 8;
// A word from here up has something in its upper half and is read as a whole key; a smaller one is
// a bare ID.
constexpr uint32_t kCodecKeyFrom = 0x10000;

// A bank's source holds the codec's whole plug-in key, (codec << 16) | (company << 4) | 1,
// whose upper half names the codec; a source set by hand may hold the bare codec ID.
bool IsExternalSource(const CSndSource& source) {
  // The key 0x80001 shifted right by 16 gives 8, and a bare 8 is compared as it is, so both forms
  // match.
  const uint32_t word = source.GetCodecID();
  return (word >= kCodecKeyFrom ? word >> 16 : word) == kExternalSourceCodec;
}
// Stands for a distance that cannot be told. It lies far beyond a usual radius, so the whole
// distance offset applies.
constexpr float kOutOfReach = 1e10f;
// Lies above the 0 to 100 range that the priority clamps keep, so that even an instance at 100 can
// become the lowest found.
constexpr float kNoVictim = 101.0f;

float Distance(const SndVector& a, const SndVector& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A threshold of 1 or more, or NaN, turns the check off. Otherwise the used share must exceed it:
// 95 of 100 is over 0.9, 90 of 100 is meant to be the limit itself.
bool PoolOverThreshold(SndMemPoolId poolId, float threshold) {
  if (!(threshold < 1.0f) || poolId == kSndInvalidPoolId) {
    return false;
  }
  SND::MemoryMgr::PoolMemInfo info;
  SND::MemoryMgr::GetPoolMemoryUsed(poolId, info);
  if (info.reserved == 0) {
    return false;
  }
  return static_cast<float>(info.used) / static_cast<float>(info.reserved) > threshold;
}

// The copy of an external source the request supplies for `source`; SND_Fail when it
// supplies none, SND_InsufficientMemory when no copy can be made.
SNDRESULT ResolveExternalSource(const CSndSource& source, const SndPlaybackParams& params,
                                CSndSource*& copy) {
  // Cloned before the request is searched; the failing exit at the end deletes the clone. On
  // success the caller owns it.
  copy = source.Clone();
  if (copy == nullptr) {
    return SND_InsufficientMemory;
  }
  const SndExternalSourceArray* const sources = params.pExternalSources;
  for (uint32_t i = 0; sources != nullptr && i < sources->Count(); ++i) {
    const SndExternalSourceInfo& entry = (*sources)[i];
    // The first entry whose cookie equals the source ID decides. Within it a file name goes before
    // memory, and memory before a file ID.
    if (entry.cookie != source.GetSourceID()) {
      continue;
    }
    if (entry.fileName != nullptr) {
      // The codec comes from the entry, but the two file flags still come from the original
      // source.
      copy->SetSourceFromFile(source.GetSourceID(), entry.codecID, entry.fileName,
                              (source.GetFlags() & kSndSourceFileFlagA) != 0,
                              (source.GetFlags() & kSndSourceFlagFileCompany) != 0);
      return SND_Success;
    }
    if (entry.memory != nullptr && entry.memorySize != 0) {
      copy->SetSourceFromMemory(entry.codecID, entry.memory, source.GetSourceID(), entry.fileID, 0,
                                entry.memorySize, kSndSourceLocationMedia << kSndSourceLocationShift);
      return SND_Success;
    }
    if (entry.fileID != 0) {
      copy->SetSource(entry.codecID, source.GetSourceID(), entry.fileID, 0, 0,
                      kSndSourceLocationFile << kSndSourceLocationShift);
      return SND_Success;
    }
    // A matching entry that supplies nothing ends the search; a later one with the same cookie is
    // not tried.
    break;
  }
  SndDelete(g_DefaultPoolId, copy);
  // Cleared so that the caller is not left with a pointer to the deleted clone.
  copy = nullptr;
  return SND_Fail;
}

} // namespace

CSndUpperRenderer::CSndUpperRenderer(ISndLowerEngine& lowerEngine) : m_lowerEngine(lowerEngine) {
  // The renderer built last is the current one.
  s_pCurrent = this;
}

CSndUpperRenderer::~CSndUpperRenderer() {
  // An older renderer that goes away must not clear the pointer to a newer one.
  if (s_pCurrent == this) {
    s_pCurrent = nullptr;
  }
}

// ---- start and end ------------------------------------------------------------------------

SNDRESULT CSndUpperRenderer::Init(const SndInitSettings& settings,
                                  const SndPlatformInitSettings& platformSettings) {
  m_pHead = m_pTail = nullptr;
  m_numActive = 0;
  m_defaultPoolThreshold = settings.defaultMemoryThreshold;
  m_lowerPoolThreshold = platformSettings.lEngineDefaultPoolRatioThreshold;
  m_pBlock =
      static_cast<Command*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, kPreallocatedCommands * sizeof(Command)));
  if (m_pBlock == nullptr) {
    return SND_InsufficientMemory;
  }
  m_pFree = nullptr;
  // Linked from the last item to the first, so that the free list ends up starting at the front of
  // the block.
  for (uint32_t i = kPreallocatedCommands; i > 0; --i) {
    m_pBlock[i - 1].pNext = m_pFree;
    m_pFree = &m_pBlock[i - 1];
  }
  m_numFree = kPreallocatedCommands;
  m_numReserved = 0;
  m_pQueueHead = m_pQueueTail = nullptr;
  m_numQueued = 0;
  // From here on commands and reservations are accepted. The result is the lower engine's own; if
  // it fails, the block stays allocated until Term.
  m_commandsReady = true;
  return m_lowerEngine.Init(platformSettings);
}

// Stops the voices only; the lower engine itself is ended by Term.
void CSndUpperRenderer::TermLowerEngine() {
  m_lowerEngine.StopAllVoices();
}

// Ends the lower engine first, then the instances, the queue and last the items. The lower engine
// must still accept RemoveCommands and ReleaseReservation after its own Term, since both are
// called below for each instance.
void CSndUpperRenderer::Term() {
  m_lowerEngine.Term();
  while (m_pHead != nullptr) {
    CSndPlaybackInstance& instance = *m_pHead;
    Unlink(instance);
    // Sends no stop command, but reason 0 still makes the instance leave its transitions and
    // release its path, unless a stop was requested before.
    instance.StopImmediately(0, true);
    m_lowerEngine.RemoveCommands(instance);
    ReleaseReservation(instance);
    instance.Term(0);
    FreeInstance(instance);
  }
  // Reports nobody will process any more.
  while (m_pQueueHead != nullptr) {
    // Queued items go through FreeCommand, so those it keeps join the free list and are released
    // with it in the next loop.
    Command* const command = m_pQueueHead;
    m_pQueueHead = command->pNext;
    FreeCommand(command);
  }
  m_pQueueTail = nullptr;
  m_numQueued = 0;
  while (m_pFree != nullptr) {
    Command* const command = m_pFree;
    m_pFree = command->pNext;
    // Only items from outside the block were allocated one by one. The list has to be walked
    // before the block is freed, because its links lie inside the block.
    if (command < m_pBlock || command >= m_pBlock + kPreallocatedCommands) {
      SND::MemoryMgr::Free(g_DefaultPoolId, command);
    }
  }
  if (m_pBlock != nullptr) {
    SND::MemoryMgr::Free(g_DefaultPoolId, m_pBlock);
    m_pBlock = nullptr;
  }
  m_numFree = 0;
  m_numReserved = 0;
  m_commandsReady = false;
}

uint32_t CSndUpperRenderer::GetSpeakerConfiguration() {
  return m_lowerEngine.GetSpeakerConfiguration();
}

// ---- admission ------------------------------------------------------------------------------

float CSndUpperRenderer::DistanceToListeners(const CSndRegisteredObj* gameObj) {
  // Without an object or a listener view the distance is unknown, and the priority takes its whole
  // distance offset.
  if (gameObj == nullptr || g_pListenerView == nullptr) {
    return kOutOfReach;
  }
  // The result is the smallest distance from any of the object's positions to any of its active
  // listeners, each divided by that listener's scaling factor: 10 units at factor 2 count as 5.
  const uint8_t mask = gameObj->GetActiveListeners();
  const int32_t bound = gameObj->GetListenerIndex();
  float nearest = kOutOfReach;
  for (uint32_t n = 0; n < ISndListenerView::kMaxListeners; ++n) {
    if ((mask & (1u << n)) == 0) {
      continue;
    }
    // An object bound to an active listener moves with it, so no other listener can be nearer.
    if (bound == static_cast<int32_t>(n)) {
      return 0.0f;
    }
    SndListenerPose pose;
    if (!g_pListenerView->GetListenerPose(n, pose)) {
      continue;
    }
    // An object without positions counts as standing at the origin.
    float distance = Distance(pose.position, SndVector{});
    if (gameObj->GetNumPositions() != 0) {
      distance = kOutOfReach;
      for (uint32_t i = 0; i < gameObj->GetNumPositions(); ++i) {
        distance = std::min(distance, Distance(pose.position, gameObj->GetPositions()[i].position));
      }
    }
    // A scaling factor that is not positive leaves the distance as it is.
    if (pose.scalingFactor > 0.0f) {
      distance /= pose.scalingFactor;
    }
    nearest = std::min(nearest, distance);
  }
  return nearest;
}

// Base 60, offset -10, radius 50 and distance 20 give 56; from the radius outwards the result is
// 50. RecomputeDistancePriority applies the same rule while the sound plays, so the two must stay
// alike. The radius also goes back through maxDistance for the instance to keep.
SndPriorityRecord CSndUpperRenderer::ComputePriority(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj,
                                                     float& maxDistance) {
  const SndNodePriority nodePriority = node.GetPriority(gameObj);
  SndPriorityRecord record;
  record.current = record.base = nodePriority.priority;
  record.distanceOffset = nodePriority.distanceOffset;
  maxDistance = 0.0f;
  auto* const parameterNode = dynamic_cast<CSndParameterNode*>(&node);
  if (parameterNode == nullptr || !parameterNode->GetMaxRadius(maxDistance)) {
    // A sound without a radius keeps its base priority; the distance offset is left out
    // altogether.
    maxDistance = 0.0f;
    return record;
  }
  if (gameObj != nullptr) {
    maxDistance *= gameObj->GetAttenuationScalingFactor();
  }
  if (record.distanceOffset == 0.0f) {
    return record;
  }
  const float distance = DistanceToListeners(gameObj);
  float priority = record.base + record.distanceOffset;
  // Also keeps the division from zero: the radius is above a distance that is itself not negative.
  if (maxDistance > distance) {
    priority = record.base + record.distanceOffset * distance / maxDistance;
  }
  record.current = std::clamp(priority, 0.0f, 100.0f);
  return record;
}

// One pool over its threshold is enough to require a victim. At most one instance, with its chain,
// is killed for each play, and the play goes on although the pool is still as full: the memory
// comes back when the victim's Destroyed report is processed.
bool CSndUpperRenderer::ValidateMemoryLimit(float priority) {
  if (!PoolOverThreshold(g_DefaultPoolId, m_defaultPoolThreshold) &&
      !PoolOverThreshold(g_LEngineDefaultPoolId, m_lowerPoolThreshold)) {
    return true;
  }
  float lowest = kNoVictim;
  CSndPlaybackInstance* victim = nullptr;
  for (CSndPlaybackInstance* instance = m_pHead; instance != nullptr; instance = instance->m_pNextActive) {
    const float current = instance->GetPriority();
    // The list is in order of start, so among equals this comparison settles on the newest.
    // Instances already being killed are passed over, as their memory is on its way back.
    if (current <= lowest && !instance->IsBeingKilled()) {
      victim = instance;
      lowest = current;
    }
  }
  // The victim must be strictly lower: a new sound at 50 does not push out another at 50.
  if (victim == nullptr || lowest >= priority) {
    return false;
  }
  Kill(*victim, true);
  return true;
}

bool CSndUpperRenderer::KillLowestPriorityPlaybackInstance(float priority, CSndRegisteredObj* gameObj,
                                                           SndUniqueID scopeNodeID, bool newerWinsOnTie,
                                                           CSndParameterNodeBase*& killedNode) {
  // The search can be narrowed to one game object and to one node with its children; a null object
  // and node ID 0 leave it open.
  float lowest = kNoVictim;
  CSndPlaybackInstance* victim = nullptr;
  for (CSndPlaybackInstance* instance = m_pHead; instance != nullptr; instance = instance->m_pNextActive) {
    if (gameObj != nullptr && instance->GetGameObj() != gameObj) {
      continue;
    }
    const float current = instance->GetPriority();
    // Among equals the strict comparison keeps the oldest, since the list is in order of start;
    // with newerWinsOnTie the later ones replace it and the newest is chosen.
    const bool candidate = current < lowest || (newerWinsOnTie && current == lowest);
    if (candidate && !instance->IsBeingKilled() &&
        (scopeNodeID == 0 ||
         (instance->GetNode() != nullptr && instance->GetNode()->IsOrIsChildOf(scopeNodeID)))) {
      victim = instance;
      lowest = current;
    }
  }
  // On a tie with the new sound the flag decides as well: without it the oldest at 50 gives way to
  // a newcomer at 50, with it the newcomer is refused.
  if (victim == nullptr || lowest > priority || (newerWinsOnTie && lowest == priority)) {
    return false;
  }
  killedNode = victim->GetNode();
  // Without a scope node the kill counts as global, like those of ValidateMemoryLimit.
  Kill(*victim, scopeNodeID == 0);
  return true;
}

void CSndUpperRenderer::Kill(CSndPlaybackInstance& instance, bool global) {
  // Marked before the stop, so that later searches for a victim do not choose the same instance
  // again.
  instance.MarkBeingKilled(global);
  instance.StopWithFade(SndFadeRequest{0, 4}, true);
  // The items of a sample-accurate chain share one voice, the next waiting on it while
  // the one before plays. Killed alone, an item would hand the voice to the one that
  // waits and the chain would go on in it: the kill would free nothing it was chosen
  // to free. The chain's other items go with it.
  const uint32_t sequence = instance.GetSequenceID();
  // Sequence 0 means the instance belongs to no chain.
  if (sequence == 0) {
    return;
  }
  for (CSndPlaybackInstance* other = m_pHead; other != nullptr; other = other->m_pNextActive) {
    if (other != &instance && other->GetSequenceID() == sequence && !other->IsBeingKilled()) {
      other->MarkBeingKilled(global);
      other->StopWithFade(SndFadeRequest{0, 4}, true);
    }
  }
}

// ---- plays ------------------------------------------------------------------------------------

CSndPlaybackInstance* CSndUpperRenderer::NewPlaybackInstance(CSndPlaybackInstanceAware& creator,
                                                             CSndSource* source, SndPlaybackParams& params,
                                                             const SndPriorityRecord& priority) {
  // Play sets m_pPlayingNode around the creation, and that node goes before the creator, which
  // serves only when it is a parameter node itself.
  CSndParameterNodeBase* const node =
      m_pPlayingNode != nullptr ? m_pPlayingNode : dynamic_cast<CSndParameterNodeBase*>(&creator);
  if (node == nullptr) {
    return nullptr;
  }
  return SndNew<CSndPlaybackInstance>(g_DefaultPoolId, *node, source, params, 0u, priority);
}

// Must come last: the instance has to be out of the list and of both command queues, since nothing
// checks for pointers left behind.
void CSndUpperRenderer::FreeInstance(CSndPlaybackInstance& instance) {
  SndDelete(g_DefaultPoolId, &instance);
}

void CSndUpperRenderer::PostNotification(uint32_t /*code*/, const SndPlaybackParams& /*params*/) {
  // The monitoring stub: nothing is reported in this build.
}

// Checks memory first, then play counts, and only then creates anything. Each step that fails
// undoes the ones before it, so a refused play leaves no instance in the list.
SNDRESULT CSndUpperRenderer::Play(CSndParameterNodeBase& node, CSndSource* source,
                                  SndPlaybackParams& params) {
  const uint32_t later = params.firstPlay ? 0 : 2;
  float maxDistance = 0.0f;
  const SndPriorityRecord priority = ComputePriority(node, params.gameObj, maxDistance);
  if (!ValidateMemoryLimit(priority.current)) {
    PostNotification(kSndNotifyMemoryRefused + later, params);
    return SND_NotHandled;
  }
  uint32_t freed = 0;
  if (!node.IncrementPlayCount(priority.current, params.gameObj, kSndCountAllRoutes, freed, false)) {
    PostNotification(kSndNotifyLimitRefused + later, params);
    // The count is given back even after a refusal, and likewise on each failing exit until the
    // instance exists. After that, the failing exit ends the instance with Term and does not lower
    // the count itself.
    node.DecrementPlayCount(params.gameObj, kSndCountAllRoutes);
    return SND_NotHandled;
  }
  CSndSource* external = nullptr;
  if (source != nullptr && IsExternalSource(*source)) {
    const SNDRESULT resolved = ResolveExternalSource(*source, params, external);
    if (resolved != SND_Success) {
      node.DecrementPlayCount(params.gameObj, kSndCountAllRoutes);
      return resolved;
    }
    source = external;
  }
  // Set only while the instance is being created, so that NewPlaybackInstance uses the played node
  // even when it is reached through another creator.
  m_pPlayingNode = &node;
  CSndPlaybackInstance* const instance =
      params.pCreator != nullptr ? params.pCreator->CreatePlaybackInstance(source, params, priority)
                                 : NewPlaybackInstance(node, source, params, priority);
  m_pPlayingNode = nullptr;
  if (instance == nullptr) {
    // No instance has taken over the copied source yet, so it is deleted here.
    SndDelete(g_DefaultPoolId, external);
    node.DecrementPlayCount(params.gameObj, kSndCountAllRoutes);
    PostNotification(kSndNotifyInstanceFailed + (params.firstPlay ? 0 : 1), params);
    return SND_Fail;
  }
  if (external != nullptr) {
    // From here on the copy is left to the instance; the failing exit below does not delete it.
    instance->AdoptSource();
  }
  // The share of queue items is reserved before Init, which is not run at all when the reservation
  // fails. An instance that cannot be sure to report its end would never leave the list.
  const SNDRESULT initialised =
      ReserveCommands(*instance)
          ? instance->Init(params.pContinuousContext != nullptr ? params.pContinuousContext->path
                                                                : SndPathHandover{})
          : SND_InsufficientMemory;
  if (initialised != SND_Success) {
    // The instance is not in the list yet, so it is taken apart directly and needs no Unlink.
    ReleaseReservation(*instance);
    instance->Term(0);
    FreeInstance(*instance);
    PostNotification(kSndNotifyInstanceFailed + (params.firstPlay ? 0 : 1), params);
    return SND_Fail;
  }
  instance->SetMaxDistance(maxDistance);
  instance->SetFrameOffset(params.frameOffset);
  // Listed before it plays, so that stops, pauses and searches for a victim can find it from its
  // first command on.
  AddToActivePlaybackInstances(*instance);
  instance->InitLoopCountAndPath();
  if (params.startPaused == 1) {
    instance->HoldPauses(params.pauseCount);
  }
  instance->Play(SndFadeRequest{params.transitionMs, params.curve}, params.startPaused == 1, true);
  return SND_Success;
}

// Adds at the tail, which keeps the list in order of start; the choice between equal priorities
// rests on that order.
void CSndUpperRenderer::AddToActivePlaybackInstances(CSndPlaybackInstance& instance) {
  instance.m_pNextActive = nullptr;
  if (m_pTail != nullptr) {
    m_pTail->m_pNextActive = &instance;
  } else {
    m_pHead = &instance;
  }
  m_pTail = &instance;
  ++m_numActive;
}

// The links run one way, so the list is walked to find the instance before this one. An instance
// that is not listed changes nothing.
void CSndUpperRenderer::Unlink(CSndPlaybackInstance& instance) {
  CSndPlaybackInstance* previous = nullptr;
  for (CSndPlaybackInstance* current = m_pHead; current != nullptr; current = current->m_pNextActive) {
    if (current != &instance) {
      previous = current;
      continue;
    }
    if (previous != nullptr) {
      previous->m_pNextActive = current->m_pNextActive;
    } else {
      m_pHead = current->m_pNextActive;
    }
    if (m_pTail == current) {
      // Becomes null when the instance was the only one; the next one added then becomes the head
      // as well.
      m_pTail = previous;
    }
    current->m_pNextActive = nullptr;
    --m_numActive;
    return;
  }
}

// A null object and playing ID 0 match everything, but the node must be the very one given:
// instances of its children are not reached.
template <class Apply>
void CSndUpperRenderer::ForMatching(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj,
                                    SndPlayingID playingID, Apply apply) {
  CSndPlaybackInstance* instance = m_pHead;
  while (instance != nullptr) {
    // What the call does never takes an instance out of the list: only processed
    // commands do.
    CSndPlaybackInstance* const next = instance->m_pNextActive;
    if (instance->GetNode() == &node && (gameObj == nullptr || instance->GetGameObj() == gameObj) &&
        (playingID == 0 || instance->GetPlayingID() == playingID)) {
      apply(*instance);
    }
    instance = next;
  }
}

void CSndUpperRenderer::StopPlaybackInstances(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj,
                                              uint32_t transitionMs, uint32_t curve, SndPlayingID playingID) {
  ForMatching(node, gameObj, playingID, [&](CSndPlaybackInstance& instance) {
    instance.StopWithFade(SndFadeRequest{transitionMs, curve}, true);
  });
}

void CSndUpperRenderer::PausePlaybackInstances(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj,
                                               uint32_t transitionMs, uint32_t curve,
                                               SndPlayingID playingID) {
  ForMatching(node, gameObj, playingID, [&](CSndPlaybackInstance& instance) {
    instance.PauseWithFade(SndFadeRequest{transitionMs, curve});
  });
}

// Pauses are counted, so a sound paused twice needs two resumes; masterResume ends them all at
// once.
void CSndUpperRenderer::ResumePlaybackInstances(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj,
                                                uint32_t transitionMs, uint32_t curve, SndPlayingID playingID,
                                                bool masterResume) {
  ForMatching(node, gameObj, playingID, [&](CSndPlaybackInstance& instance) {
    instance.ResumeWithFade(SndFadeRequest{transitionMs, curve}, masterResume);
  });
}

void CSndUpperRenderer::StopAllPlaybackInstancesUsingBank(ISndBankUsage& bank) {
  for (CSndPlaybackInstance* instance = m_pHead; instance != nullptr; instance = instance->m_pNextActive) {
    // An instance may use the bank through its own slot or only through what its voice plays, so
    // both are asked.
    if (instance->GetBankSlot() == &bank || m_lowerEngine.VoiceUsesBank(*instance, bank)) {
      // Cuts without a fade and releases the path at once, yet the instance stays listed until its
      // Destroyed report, which is why the walk can go on from it.
      instance->StopImmediately(0, false);
      if (g_pAudioMgr != nullptr && instance->GetNode() != nullptr) {
        g_pAudioMgr->StopPendingActions(instance->GetNode()->GetID(), nullptr);
      }
    }
  }
  m_lowerEngine.RemoveBusFxUsingBank(bank);
}

void CSndUpperRenderer::ResetMotionParameters() {
  for (CSndPlaybackInstance* instance = m_pHead; instance != nullptr; instance = instance->m_pNextActive) {
    if (instance->IsGameDefined3D()) {
      instance->InvalidateFeedbackParams();
    }
  }
}

// ---- commands ------------------------------------------------------------------------------

CSndUpperRenderer::Command* CSndUpperRenderer::AllocCommand() {
  return static_cast<Command*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, sizeof(Command)));
}

// Items of the block always return to the free list, since they can only be freed with the block.
// An item allocated later is kept until the list holds the reserved share plus one block's worth,
// and beyond that goes back to the pool.
void CSndUpperRenderer::FreeCommand(Command* command) {
  const bool preallocated = command >= m_pBlock && command < m_pBlock + kPreallocatedCommands;
  // Items beyond the block go back to their pool once the instances' share is kept.
  if (!preallocated && m_numFree >= m_numReserved + kPreallocatedCommands) {
    SND::MemoryMgr::Free(g_DefaultPoolId, command);
    return;
  }
  command->pNext = m_pFree;
  m_pFree = command;
  ++m_numFree;
}

// Keeps the rule that there are at least as many free items as reserved ones. With 10 free, 9
// reserved and a share of 2, one more item is allocated to reach 11.
bool CSndUpperRenderer::ReserveCommands(CSndPlaybackInstance& instance) {
  if (!m_commandsReady) {
    return false;
  }
  while (m_numFree < m_numReserved + kCommandsPerInstance) {
    Command* const command = AllocCommand();
    if (command == nullptr) {
      // Items added so far simply stay free; nothing has been counted as reserved yet.
      return false;
    }
    command->pNext = m_pFree;
    m_pFree = command;
    ++m_numFree;
  }
  // Asked before the counts change, so a refusal leaves nothing to take back here.
  if (!m_lowerEngine.ReserveCommands(instance)) {
    return false;
  }
  m_numReserved += kCommandsPerInstance;
  instance.m_reservedCommands = kCommandsPerInstance;
  return true;
}

// Only the counts change: the items are in the free list already and become open to everyone.
// Setting the share to 0 makes a second call harmless to the total.
void CSndUpperRenderer::ReleaseReservation(CSndPlaybackInstance& instance) {
  m_numReserved -= instance.m_reservedCommands;
  instance.m_reservedCommands = 0;
  m_lowerEngine.ReleaseReservation(instance);
}

void CSndUpperRenderer::AddCommand(CSndPlaybackInstance& instance, SndInstanceCommand code, uint32_t reason,
                                   float value) {
  if (!m_commandsReady) {
    // Before Init or after Term nobody would process it.
    ++m_numDropped;
    return;
  }
  Command* command = nullptr;
  // Tries three sources in turn: free items nobody has reserved, a new one from the pool, and last
  // the instance's own share.
  if (m_numFree > m_numReserved) {
    command = m_pFree;
  } else if (Command* const fresh = AllocCommand()) {
    // Passed through the free list so that the common steps below can take it like the others and
    // the count stays right.
    fresh->pNext = m_pFree;
    m_pFree = fresh;
    ++m_numFree;
    command = m_pFree;
  } else if ((code == SndInstanceCommand::Started || code == SndInstanceCommand::Destroyed) &&
             instance.m_reservedCommands > 0 && m_numFree > 0) {
    // The instance's own share: its start and its end always find an item.
    --instance.m_reservedCommands;
    --m_numReserved;
    command = m_pFree;
  }
  if (command == nullptr) {
    // Only a pause or a resume ends here: processing them does nothing beyond the state
    // the instance set when it posted them.
    ++m_numDropped;
    return;
  }
  // The next link must be read first, as the item is overwritten right after.
  m_pFree = command->pNext;
  --m_numFree;
  *command = Command{&instance, code, reason, value, nullptr};
  // Added at the tail, so reports are processed in the order they were posted.
  if (m_pQueueTail != nullptr) {
    m_pQueueTail->pNext = command;
  } else {
    m_pQueueHead = command;
  }
  m_pQueueTail = command;
  ++m_numQueued;
}

// Leaves the list first, then drops what the lower engine still holds for the instance, and frees
// it last. Reports in this queue must be gone before the call; ProcessCommands sees to that.
void CSndUpperRenderer::DestroyInstance(CSndPlaybackInstance& instance) {
  Unlink(instance);
  m_lowerEngine.RemoveCommands(instance);
  ReleaseReservation(instance);
  instance.Term(0);
  FreeInstance(instance);
}

// Runs until the queue is empty, so reports posted while others are handled are processed in the
// same call.
void CSndUpperRenderer::ProcessCommands() {
  while (m_pQueueHead != nullptr) {
    Command* const command = m_pQueueHead;
    m_pQueueHead = command->pNext;
    if (m_pQueueHead == nullptr) {
      m_pQueueTail = nullptr;
    }
    --m_numQueued;
    // Copied because FreeCommand may return the item's memory or let a command posted during the
    // handling reuse it.
    const Command item = *command;
    FreeCommand(command);
    CSndPlaybackInstance& instance = *item.pInstance;
    switch (item.code) {
    case SndInstanceCommand::Started:
      instance.MarkStarted();
      instance.NotifyStarted();
      instance.SetEstimatedDuration(item.value);
      break;
    case SndInstanceCommand::Destroyed:
      if (item.reason == 1) {
        // Has to come before DestroyInstance, which frees the instance.
        instance.MarkFailed();
      }
      // Reports of the instance still queued behind this one go with it.
      for (Command** link = &m_pQueueHead; *link != nullptr;) {
        Command* const later = *link;
        if (later->pInstance != &instance) {
          link = &later->pNext;
          continue;
        }
        *link = later->pNext;
        if (m_pQueueTail == later) {
          // The removed report was the last, and the links run one way, so the new tail is found
          // from the head; it stays null when nothing is left.
          m_pQueueTail = nullptr;
          for (Command* last = m_pQueueHead; last != nullptr; last = last->pNext) {
            m_pQueueTail = last;
          }
        }
        --m_numQueued;
        FreeCommand(later);
      }
      DestroyInstance(instance);
      break;
    case SndInstanceCommand::Paused:
    case SndInstanceCommand::Resumed:
      break;
    }
  }
}

// ---- the lower engine's part of the pipeline ---------------------------------------------------

uint32_t CSndUpperRenderer::GetNumBuffersToRender() {
  ISndPipeline* const pipeline = m_lowerEngine.GetPipeline();
  // Without a pipeline there is nothing to render, so the count is 0.
  return pipeline != nullptr ? pipeline->GetNumBuffersToRender() : 0;
}

void CSndUpperRenderer::StartOutput() {
  if (ISndPipeline* const pipeline = m_lowerEngine.GetPipeline()) {
    pipeline->StartOutput();
  }
}

void CSndUpperRenderer::IncrementStartBatch() {
  m_lowerEngine.IncrementStartBatch();
}

void CSndUpperRenderer::Perform() {
  if (ISndPipeline* const pipeline = m_lowerEngine.GetPipeline()) {
    pipeline->Perform();
  }
}

uint32_t CSndUpperRenderer::GetRefillTimeMs() {
  ISndPipeline* const pipeline = m_lowerEngine.GetPipeline();
  // Without a pipeline there is no refill time to read, and 10 ms is given so that a caller does
  // not get 0.
  return pipeline != nullptr ? pipeline->GetRefillTimeMs() : 10;
}

void CSndUpperRenderer::RenderMotionDevices() {
  if (ISndPipeline* const pipeline = m_lowerEngine.GetPipeline()) {
    pipeline->RenderMotionDevices();
  }
}

// Without a pipeline the setting is dropped, not kept for later.
void CSndUpperRenderer::SetPlayerListener(uint8_t player, uint8_t listener) {
  if (ISndPipeline* const pipeline = m_lowerEngine.GetPipeline()) {
    pipeline->SetPlayerListener(player, listener);
  }
}

// The motion parameters are invalidated even when no pipeline takes the device. They are gathered
// once and then held, so game-defined 3D sounds already playing would otherwise keep the levels
// from before the change.
void CSndUpperRenderer::AddPlayerDevice(uint8_t player, uint16_t companyID, uint16_t deviceID,
                                        void* deviceParams) {
  if (ISndPipeline* const pipeline = m_lowerEngine.GetPipeline()) {
    pipeline->AddPlayerDevice(player, companyID, deviceID, deviceParams);
  }
  ResetMotionParameters();
}

void CSndUpperRenderer::RemovePlayerDevice(uint8_t player, uint16_t companyID, uint16_t deviceID) {
  if (ISndPipeline* const pipeline = m_lowerEngine.GetPipeline()) {
    pipeline->RemovePlayerDevice(player, companyID, deviceID);
  }
  ResetMotionParameters();
}

// Unlike a change of device, a volume leaves the held motion parameters valid, so nothing is reset
// here.
void CSndUpperRenderer::SetPlayerVolume(uint8_t player, float volume) {
  if (ISndPipeline* const pipeline = m_lowerEngine.GetPipeline()) {
    pipeline->SetPlayerVolume(player, volume);
  }
}
