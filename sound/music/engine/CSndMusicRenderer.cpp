/*
 * Runs music at the top level: it turns a playable node into a context, keeps the top-level
 * contexts in a linked list, and applies stop, pause, resume, seek and the per-frame work to them.
 * PlayNode builds and starts a context; AddTopLevelContext links it and gives it a root holding
 * its game object and user parameters, which RemoveTopLevelContext takes away again. The calls on
 * a node then find their contexts by playing node, game object and, for a stop, playing ID. Play
 * works at the other end and makes the clip instance that sounds under a segment context. The
 * frame, state and bank-unload hooks reach the current renderer through Get() and do nothing
 * without one.
 */
#include "sound/music/engine/CSndMusicRenderer.h"

#include <algorithm>
#include <cstdint>

#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/music/engine/CSndChainCtx.h"
#include "sound/music/engine/CSndMusicCtx.h"
#include "sound/music/engine/CSndMusicPBI.h"
#include "sound/music/engine/CSndMusicRoot.h"
#include "sound/music/engine/CSndMusicSwitchCtx.h"
#include "sound/music/engine/CSndSequenceCtx.h"
#include "sound/music/engine/SndMusicBankHandler.h"
#include "sound/music/nodes/CSndMusicNode.h"
#include "sound/music/nodes/CSndMusicRandomSequenceContainer.h"
#include "sound/music/nodes/CSndMusicSegment.h"
#include "sound/music/nodes/CSndMusicSwitchContainer.h"
#include "sound/pipeline/instances/CSndUpperRenderer.h"
#include "sound/pipeline/instances/ISndLowerEngine.h"

CSndMusicRenderer::~CSndMusicRenderer() {
  // Detaching comes first because RemoveTopLevelContext still removes entries from m_segmentInfo,
  // which is terminated below.
  DetachAllContexts();
  FreeStateChanges();
  m_segmentInfo.Term();
  // The instance pointer is cleared only if it names this object, so destroying another renderer
  // leaves the current one in place.
  if (Get() == this) {
    SetInstance(nullptr);
  }
}

// ---- hooks ---------------------------------------------------------------------------------

void CSndMusicRenderer::BehavioralExtension(bool lastCall) {
  CSndMusicRenderer* const renderer = Get();
  if (!lastCall && renderer != nullptr) {
    renderer->OnFrame();
  }
}

bool CSndMusicRenderer::ExternalStateHandler(uint32_t stateGroupID, uint32_t stateID) {
  CSndMusicRenderer* const renderer = Get();
  // Without a renderer the answer is false, the same as when SetState does not take the state.
  return renderer != nullptr && renderer->SetState(stateGroupID, stateID);
}

void CSndMusicRenderer::ExternalStateBypass(uint32_t stateGroupID) {
  if (CSndMusicRenderer* const renderer = Get()) {
    renderer->SupersedeHeld(stateGroupID);
  }
}

void CSndMusicRenderer::BankUnloadListener() {
  if (CSndMusicRenderer* const renderer = Get()) {
    // The bank thread tells it too, when no audio thread finishes the unload: the ends
    // it calls back are then taken for calls from a frame, as on the audio thread.
    const CSndAudioMgr::FrameScope frame;
    renderer->StopContextsOfUnloadedBanks();
  }
}

SNDRESULT CSndMusicRenderer::ExternalBankHandler(const uint8_t* item, CSndUsageSlot* bank, uint32_t size) {
  return SndReadMusicBankItem(item, bank, size);
}

// ---- clips ---------------------------------------------------------------------------------

SNDRESULT CSndMusicRenderer::Play(CSndMusicCtx& segmentCtx, CSndParameterNodeBase* trackNode,
                                  CSndSource* source, CSndRegisteredObj* gameObj, const SndMusicCtxFade& fade,
                                  const SndPlaybackInstanceUserParams& userParams,
                                  const SndTrackSrcInfo* srcInfo, uint32_t sourceOffset, uint32_t startDelay,
                                  CSndMusicPBI*& instance) {
  // Cleared before the first check, so every failing path leaves the caller with a null instance;
  // it is set only once the clip plays.
  instance = nullptr;
  if (trackNode == nullptr) {
    return SND_InvalidParameter;
  }
  CSndUpperRenderer* const upper = CSndUpperRenderer::Current();
  if (upper == nullptr) {
    return SND_Fail;
  }
  float maxDistance = 0.0f;
  // Also fills maxDistance, which is kept until the instance exists and can take it.
  const SndPriorityRecord priority = CSndUpperRenderer::ComputePriority(*trackNode, gameObj, maxDistance);
  if (!upper->ValidateMemoryLimit(priority.current)) {
    return SND_NotHandled; // the monitoring stub would hear reason 33
  }
  uint32_t freed = 0;
  // The play count is given back even when the increment is refused. From here on, each failing
  // path must return it exactly once.
  if (!trackNode->IncrementPlayCount(priority.current, gameObj, kSndCountAllRoutes, freed, false)) {
    trackNode->DecrementPlayCount(gameObj, kSndCountAllRoutes);
    return SND_NotHandled; // reason 32
  }
  SndPlaybackParams params;
  params.gameObj = gameObj;
  for (uint32_t i = 0; i < 3; ++i) {
    params.customParams[i] = userParams.customParams[i];
  }
  params.pExternalSources = userParams.pExternalSources;
  params.playingID = userParams.playingID;
  params.frameOffset = startDelay;
  params.firstPlay = true;
  CSndMusicPBI* const made =
      SndNew<CSndMusicPBI>(g_DefaultPoolId, segmentCtx, *trackNode, source, params, priority, srcInfo);
  if (made == nullptr) {
    trackNode->DecrementPlayCount(gameObj, kSndCountAllRoutes);
    return SND_Fail;
  }
  // Commands are reserved before Init, so a clip with no room for them never joins its segment
  // context. Both failures share the cleanup below.
  const SNDRESULT initialised =
      upper->ReserveCommands(*made) ? made->Init(SndPathHandover{}) : SND_InsufficientMemory;
  if (initialised != SND_Success) {
    upper->ReleaseReservation(*made);
    // Unlike the failed allocation above, this path must not call DecrementPlayCount itself, or
    // the count would drop twice.
    made->Term(0); // gives the play count back
    SndDelete(g_DefaultPoolId, made);
    return SND_Fail;
  }
  // An offset of 0 leaves the instance without a pending seek. Any other offset has to be set
  // before Play, so that the source seeks there before the clip is heard.
  made->SetSourceOffset(sourceOffset);
  made->SetMaxDistance(maxDistance);
  made->SetFrameOffset(startDelay);
  upper->AddToActivePlaybackInstances(*made);
  made->InitLoopCountAndPath();
  // Each clip starts on a sample of its own: its play is a group of its own in the lower
  // engine, which starts the plays of one group together, so that a clip never waits for
  // another's stream to come (nor any other play for its).
  if (g_pLowerEngine != nullptr) {
    g_pLowerEngine->IncrementStartBatch();
  }
  // The contexts above fade the clip through its mute map; the clip itself starts at full
  // level unless a fade-in is asked for.
  made->Play(SndFadeRequest{fade.timeMs > 0 ? static_cast<uint32_t>(fade.timeMs) : 0u, fade.curve}, false,
             true);
  // Closes the clip's group, so that whatever is played next does not start together with it.
  if (g_pLowerEngine != nullptr) {
    g_pLowerEngine->IncrementStartBatch();
  }
  instance = made;
  return SND_Success;
}

// ---- what a music node plays ---------------------------------------------------------------

template <class Apply>
SNDRESULT CSndMusicRenderer::ForMatching(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj,
                                         SndPlayingID playingID, Apply apply) {
  // With no matching context the result stays SND_Success: stopping or seeking a node that is not
  // playing is no error.
  SNDRESULT result = SND_Success;
  CSndMusicCtx* context = m_pFirstTopLevel;
  while (context != nullptr) {
    // Stopping may end the context and take it out of the list.
    CSndMusicCtx* const next = context->m_pNextTopLevel;
    const CSndMusicRoot* const root = context->GetMusicRoot();
    // A null game object and a playing ID of 0 each match everything. A context without a root can
    // match only when both are left open, since the root is what holds them.
    const bool matches =
        context->GetPlayingNode() == &node &&
        (gameObj == nullptr || (root != nullptr && root->GetGameObj() == gameObj)) &&
        (playingID == 0 || (root != nullptr && root->GetUserParams().playingID == playingID));
    if (matches) {
      // The reference keeps the context alive through apply, which may end it, and through
      // anything apply still reads from it afterwards, as the seeks do when they notify.
      context->AddRef();
      const SNDRESULT one = apply(*context);
      // The first failure is the one returned, but the walk goes on, so one failing context does
      // not keep the others from being handled.
      if (one != SND_Success && result == SND_Success) {
        result = one;
      }
      context->Release();
    }
    context = next;
  }
  return result;
}

SNDRESULT CSndMusicRenderer::Stop(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj,
                                  const SndMusicCtxFade& transition, SndPlayingID playingID) {
  // The -1 asks for a stop now instead of on a given sample. Whatever error comes back is reduced
  // to SND_Fail, while the seeks below hand on the first error as it is.
  const SNDRESULT result = ForMatching(node, gameObj, playingID,
                                       [&](CSndMusicCtx& context) { return context._Stop(transition, -1); });
  return result == SND_Success ? SND_Success : SND_Fail;
}

SNDRESULT CSndMusicRenderer::Pause(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj,
                                   const SndMusicCtxFade& transition) {
  // The 0 stands for any playing ID: pause and resume reach every context of the node on that game
  // object.
  const SNDRESULT result =
      ForMatching(node, gameObj, 0, [&](CSndMusicCtx& context) { return context._Pause(transition); });
  return result == SND_Success ? SND_Success : SND_Fail;
}

SNDRESULT CSndMusicRenderer::Resume(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj,
                                    const SndMusicCtxFade& transition, bool masterResume) {
  const SNDRESULT result = ForMatching(
      node, gameObj, 0, [&](CSndMusicCtx& context) { return context._Resume(transition, masterResume); });
  return result == SND_Success ? SND_Success : SND_Fail;
}

namespace {

void NotifyPlayStartedAgain(const CSndMusicCtx& context) {
  const CSndMusicRoot* const root = context.GetMusicRoot();
  // A playing ID of 0 means that nobody follows this play, so there is nothing to notify.
  if (g_pPlayingMgr != nullptr && root != nullptr && root->GetUserParams().playingID != 0) {
    g_pPlayingMgr->NotifyMusicPlayStarted(root->GetUserParams().playingID);
  }
}

} // namespace

SNDRESULT CSndMusicRenderer::SeekTimeAbsolute(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj,
                                              int32_t positionMs, bool snapToMarker) {
  return ForMatching(node, gameObj, 0, [&](CSndMusicCtx& context) {
    // Each context gets its own copy of the position, so a value changed by one seek does not
    // become the request for the next context.
    int32_t position = positionMs;
    const SNDRESULT sought = context.SeekTimeAbsolute(position, snapToMarker);
    if (sought == SND_Success) {
      NotifyPlayStartedAgain(context);
    }
    return sought;
  });
}

SNDRESULT CSndMusicRenderer::SeekPercent(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj,
                                         float fraction, bool snapToMarker) {
  return ForMatching(node, gameObj, 0, [&](CSndMusicCtx& context) {
    float position = fraction;
    const SNDRESULT sought = context.SeekPercent(position, snapToMarker);
    if (sought == SND_Success) {
      NotifyPlayStartedAgain(context);
    }
    return sought;
  });
}

bool CSndMusicRenderer::PlaysAtTopLevel(const CSndParameterNodeBase& node,
                                        const CSndRegisteredObj* gameObj) const {
  // Uses the same match as ForMatching without the playing ID. Only top-level contexts are looked
  // at, so a segment playing inside a playlist does not count.
  for (const CSndMusicCtx* context = m_pFirstTopLevel; context != nullptr;
       context = context->m_pNextTopLevel) {
    const CSndMusicRoot* const root = context->GetMusicRoot();
    if (context->GetPlayingNode() == &node &&
        (gameObj == nullptr || (root != nullptr && root->GetGameObj() == gameObj))) {
      return true;
    }
  }
  return false;
}

// ---- what the music nodes ask ---------------------------------------------------------------

namespace {

SndMusicCtxFade FadeOf(uint32_t transitionMs, uint32_t curve) {
  SndMusicCtxFade fade;
  // The time is capped before it becomes signed. For example, 3000000000 ms becomes 2147483647; a
  // plain cast would make it negative, which Play treats as no fade-in at all.
  fade.timeMs = static_cast<int32_t>(std::min<uint32_t>(transitionMs, INT32_MAX));
  fade.curve = curve;
  return fade;
}

} // namespace

SNDRESULT CSndMusicRenderer::Stop(CSndMusicNode& node, CSndRegisteredObj* gameObj, uint32_t transitionMs,
                                  uint32_t curve, SndPlayingID playingID) {
  return Stop(static_cast<CSndParameterNodeBase&>(node), gameObj, FadeOf(transitionMs, curve), playingID);
}

SNDRESULT CSndMusicRenderer::Pause(CSndMusicNode& node, CSndRegisteredObj* gameObj, uint32_t transitionMs,
                                   uint32_t curve) {
  return Pause(static_cast<CSndParameterNodeBase&>(node), gameObj, FadeOf(transitionMs, curve));
}

SNDRESULT CSndMusicRenderer::Resume(CSndMusicNode& node, CSndRegisteredObj* gameObj, uint32_t transitionMs,
                                    uint32_t curve, bool masterResume) {
  return Resume(static_cast<CSndParameterNodeBase&>(node), gameObj, FadeOf(transitionMs, curve),
                masterResume);
}

SNDRESULT CSndMusicRenderer::SeekTimeAbsolute(CSndMusicNode& node, CSndRegisteredObj* gameObj, int32_t ms,
                                              bool snap) {
  // The cast picks the overload for parameter nodes. Both overloads take otherwise identical
  // arguments, so without it this method would call itself without end; the same holds for
  // SeekPercent below.
  return SeekTimeAbsolute(static_cast<CSndParameterNodeBase&>(node), gameObj, ms, snap);
}

SNDRESULT CSndMusicRenderer::SeekPercent(CSndMusicNode& node, CSndRegisteredObj* gameObj, float fraction,
                                         bool snap) {
  return SeekPercent(static_cast<CSndParameterNodeBase&>(node), gameObj, fraction, snap);
}

bool CSndMusicRenderer::PlaysAtTopLevel(const CSndMusicNode& node, CSndRegisteredObj* gameObj) const {
  // Both casts matter here: with the arguments as they came, the call would resolve to this same
  // method again.
  return PlaysAtTopLevel(static_cast<const CSndParameterNodeBase&>(node),
                         static_cast<const CSndRegisteredObj*>(gameObj));
}

namespace {

SndPlaybackInstanceUserParams UserParamsOf(const SndPlaybackParams& params) {
  // The callback flags are not carried over here; AddTopLevelContext clears them and has the
  // playing manager fill them in.
  SndPlaybackInstanceUserParams user;
  for (uint32_t i = 0; i < 3; ++i) {
    user.customParams[i] = params.customParams[i];
  }
  user.pExternalSources = params.pExternalSources;
  user.playingID = params.playingID;
  return user;
}

// A container's context at the top level: it lines up what it plays itself, from the
// first item of its playlist or the segment of its current switch.
template <class Context, class Container>
SNDRESULT PlayContainer(Container& container, SndPlaybackParams& params, const SndMusicCtxFade& fade) {
  Context* const context = SndNew<Context>(g_DefaultPoolId, container, nullptr);
  if (context == nullptr) {
    return SND_Fail;
  }
  // A context that fails to initialise is given up through Release and not deleted directly, since
  // it is reference counted.
  if (context->Init(params.gameObj, UserParamsOf(params)) != SND_Success) {
    context->Release();
    return SND_Fail;
  }
  // The look-ahead is committed and the context held before _Play. From there on this function
  // releases nothing, and the result of _Play goes straight to the caller.
  context->CommitLookAhead();
  context->HoldUntilEnd();
  return context->_Play(fade, 0);
}

} // namespace

SNDRESULT CSndMusicRenderer::PlayNode(CSndMusicNode& node, SndPlaybackParams& params) {
  // The node's dynamic type decides which context is made. Containers line up their own content,
  // so they share PlayContainer; a lone segment needs a chain context whose single segment is
  // appended by hand.
  if (auto* const playlist = dynamic_cast<CSndMusicRandomSequenceContainer*>(&node)) {
    return PlayContainer<CSndSequenceCtx>(*playlist, params, FadeOf(params.transitionMs, params.curve));
  }
  if (auto* const switches = dynamic_cast<CSndMusicSwitchContainer*>(&node)) {
    return PlayContainer<CSndMusicSwitchCtx>(*switches, params, FadeOf(params.transitionMs, params.curve));
  }
  auto* const segment = dynamic_cast<CSndMusicSegment*>(&node);
  if (segment == nullptr) {
    return SND_Fail; // a track plays only under its segment
  }
  CSndChainCtx* const context = SndNew<CSndChainCtx>(g_DefaultPoolId, *segment, nullptr);
  if (context == nullptr) {
    return SND_Fail;
  }
  if (context->Init(params.gameObj, UserParamsOf(params)) != SND_Success) {
    context->Release();
    return SND_Fail;
  }
  // From its very beginning, the pre-entry included; the look-ahead plays first.
  int32_t lead = 0;
  // The position counts from the entry cue, so its negative is the start of the segment: with the
  // cue at 48000 the segment is appended at -48000. The call also hands back the lead through its
  // second argument.
  if (context->AppendSegment(-segment->EntryCuePos(), lead) != SND_Success) {
    context->Release();
    return SND_Fail;
  }
  static_cast<void>(context->GetChain()->PutLeadIn());
  context->CommitLookAhead();
  context->HoldUntilEnd();
  SndMusicCtxFade fade = FadeOf(params.transitionMs, params.curve);
  // The fade takes the signed lead, while _Play takes it floored at 0. A lead of 480 gives 480 to
  // both; a lead of -10 gives -10 to the fade and 0 to _Play, where a bare cast to unsigned would
  // give 4294967286.
  fade.offset = lead;
  return context->_Play(fade, static_cast<uint32_t>(std::max(lead, 0)));
}

// ---- top-level contexts ----------------------------------------------------------------------

namespace {

// The increment in AddTopLevelContext and the decrement in RemoveTopLevelContext must use the same
// routes, or the node's activity count would not come back to where it was.
constexpr uint32_t kActivityRoutes = 3;

} // namespace

SNDRESULT CSndMusicRenderer::AddTopLevelContext(CSndMusicCtx& context,
                                                const SndPlaybackInstanceUserParams& userParams,
                                                CSndRegisteredObj* gameObj) {
  // Everything that can make this method fail happens before the context is linked, so a failure
  // only has to undo the root and the activity count and leaves the list untouched.
  CSndMusicRoot* const root = SndNew<CSndMusicRoot>(g_DefaultPoolId, context);
  if (root == nullptr) {
    return SND_Fail;
  }
  if (root->Init(userParams, gameObj) != SND_Success) {
    SndDelete(g_DefaultPoolId, root);
    return SND_Fail;
  }
  CSndParameterNodeBase* const node = context.GetPlayingNode();
  // As with the play count of a clip, a refused increment is still paired with a decrement.
  if (node != nullptr && !node->IncrementActivityCount(kActivityRoutes)) {
    node->DecrementActivityCount(kActivityRoutes);
    SndDelete(g_DefaultPoolId, root);
    return SND_InsufficientMemory;
  }
  context.SetMusicRoot(root);
  context.m_pNextTopLevel = m_pFirstTopLevel;
  m_pFirstTopLevel = &context;
  // Contexts are added at the front, so the last pointer changes only when the list was empty.
  if (m_pLastTopLevel == nullptr) {
    m_pLastTopLevel = &context;
  }
  m_numTopLevel.fetch_add(1, std::memory_order_acq_rel);

  SndPlaybackInstanceUserParams& params = root->UserParams();
  // Cleared first, because AddItemVoice fills the flags in through the reference. Without a
  // playing ID or a playing manager they stay 0 and no segment info is kept.
  params.callbackFlags = 0;
  if (params.playingID != 0 && g_pPlayingMgr != nullptr) {
    static_cast<void>(g_pPlayingMgr->AddItemVoice(params.playingID, params.callbackFlags));
    // If no entry can be made, the flag is dropped and the play goes on without it. The flag
    // therefore stands for an existing entry, which OnFrame and RemoveTopLevelContext rely on.
    if ((params.callbackFlags & kSndCallbackSegmentInfo) != 0 &&
        m_segmentInfo.CreateEntry(params.playingID) != SND_Success) {
      params.callbackFlags &= ~kSndCallbackSegmentInfo;
    }
    g_pPlayingMgr->NotifyMusicPlayStarted(params.playingID);
  }
  return SND_Success;
}

SNDRESULT CSndMusicRenderer::RemoveTopLevelContext(CSndMusicCtx& context) {
  CSndMusicCtx* previous = nullptr;
  CSndMusicCtx* current = m_pFirstTopLevel;
  while (current != nullptr && current != &context) {
    previous = current;
    current = current->m_pNextTopLevel;
  }
  // A context that is not in the list is refused before anything is touched, so a second removal
  // cannot give the voice or the activity count back twice.
  if (current == nullptr) {
    return SND_Fail;
  }
  (previous != nullptr ? previous->m_pNextTopLevel : m_pFirstTopLevel) = context.m_pNextTopLevel;
  // If the context was the only one, previous is null and both ends of the list become null.
  if (m_pLastTopLevel == &context) {
    m_pLastTopLevel = previous;
  }
  context.m_pNextTopLevel = nullptr;
  // The check keeps the count from wrapping below 0.
  if (m_numTopLevel.load(std::memory_order_relaxed) > 0) {
    m_numTopLevel.fetch_sub(1, std::memory_order_acq_rel);
  }

  CSndMusicRoot* const root = context.GetMusicRoot();
  if (root != nullptr) {
    // The parameters live inside the root, so the entry and the voice have to be removed before
    // the root is deleted below.
    const SndPlaybackInstanceUserParams& params = root->GetUserParams();
    if (params.playingID != 0) {
      if ((params.callbackFlags & kSndCallbackSegmentInfo) != 0) {
        m_segmentInfo.RemoveEntry(params.playingID);
      }
      if (g_pPlayingMgr != nullptr) {
        g_pPlayingMgr->RemoveItemVoice(params.playingID);
      }
    }
    if (CSndParameterNodeBase* const node = context.GetPlayingNode()) {
      node->DecrementActivityCount(kActivityRoutes);
    }
    // The context lets go of its root before the root is deleted, so it never holds a dangling
    // pointer.
    context.SetMusicRoot(nullptr);
    SndDelete(g_DefaultPoolId, root);
  }
  // Set last, once the list, the voice, the activity count and the root have all been dealt with.
  m_removed.Set();
  return SND_Success;
}

void CSndMusicRenderer::StopAllContexts() {
  CSndMusicCtx* context = m_pFirstTopLevel;
  while (context != nullptr) {
    // The next context is read before the stop, which may unlink this one and clear its link; the
    // reference keeps the context valid until _Stop has returned.
    CSndMusicCtx* const next = context->m_pNextTopLevel;
    context->AddRef();
    static_cast<void>(context->_Stop(SndMusicCtxFade{}, -1));
    context->Release();
    context = next;
  }
}

namespace {

// Whether the context, or music lined up under it, plays a node that no bank lists any
// more: a playlist or switch of a bank still loaded may line up segments another bank
// brought, whose clips went with that bank.
bool PlaysUnlistedMusic(const CSndMusicCtx& context) {
  const auto* const node = dynamic_cast<const CSndMusicNode*>(context.GetPlayingNode());
  if (node != nullptr && !node->IsListedByABank()) {
    return true;
  }
  for (const CSndChildCtx* child = context.GetFirstChild(); child != nullptr;
       child = child->GetNextSibling()) {
    // Clips are children too, but they are not music contexts: the cast gives null for them and
    // they are passed over. Contexts are searched to any depth, and the first unlisted node ends
    // the search.
    const auto* const below = dynamic_cast<const CSndMusicCtx*>(child);
    if (below != nullptr && PlaysUnlistedMusic(*below)) {
      return true;
    }
  }
  return false;
}

} // namespace

void CSndMusicRenderer::StopContextsOfUnloadedBanks() {
  CSndMusicCtx* context = m_pFirstTopLevel;
  while (context != nullptr) {
    // Stopping may end the context and take it out of the list.
    CSndMusicCtx* const next = context->m_pNextTopLevel;
    if (PlaysUnlistedMusic(*context)) {
      context->AddRef();
      static_cast<void>(context->_Stop(SndMusicCtxFade{}, -1));
      context->Release();
    }
    context = next;
  }
}

void CSndMusicRenderer::DetachAllContexts() {
  // Each removal takes the head off the list, so the loop ends when the list is empty.
  while (m_pFirstTopLevel != nullptr) {
    // Removing it as its last release would; the context itself stays with its owners.
    static_cast<void>(RemoveTopLevelContext(*m_pFirstTopLevel));
  }
}

// ---- the frame -------------------------------------------------------------------------------

void CSndMusicRenderer::OnFrame() {
  CSndMusicCtx* context = m_pFirstTopLevel;
  while (context != nullptr) {
    // The frame may end the context and take it out of the list.
    CSndMusicCtx* const next = context->m_pNextTopLevel;
    CSndMusicRoot* const root = context->GetMusicRoot();
    if (root != nullptr) {
      const SndPlaybackInstanceUserParams& params = root->GetUserParams();
      SndSegmentInfo info;
      // The segment info is read before ProcessFrame, which may end the context. If the context
      // has none to give, the entry keeps what it held before.
      if ((params.callbackFlags & kSndCallbackSegmentInfo) != 0 &&
          context->GetPlayingSegmentInfo(info) == SND_Success) {
        m_segmentInfo.UpdateEntry(params.playingID, info);
      }
      root->ProcessFrame();
    }
    context = next;
  }
}
