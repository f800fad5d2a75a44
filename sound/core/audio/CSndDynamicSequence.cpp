#include "sound/core/audio/CSndDynamicSequence.h"

#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/ISndHierarchy.h"
#include "sound/core/engine/SndExternalSourceArray.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/engine/SndRefSlot.h"
#include "sound/pipeline/SndOutputTiming.h"

namespace {

constexpr uint32_t kLinearCurve = 4;

CSndParameterNodeBase* FindNode(SndUniqueID nodeID) {
  if (nodeID == 0 || g_pIndex == nullptr) {
    return nullptr;
  }
  return static_cast<CSndParameterNodeBase*>(
      g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(nodeID));
}

uint32_t MsToOutputFrames(uint32_t ms) {
  const uint64_t frames = uint64_t{g_SndOutputTiming.sampleRate / 1000} * ms;
  return frames > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(frames);
}

} // namespace

CSndDynamicSequence* CSndDynamicSequence::Create(SndPlayingID playingID, DynamicSequenceType type) {
  if (g_pIndex == nullptr) {
    return nullptr;
  }
  auto* const sequence = SndNew<CSndDynamicSequence>(g_DefaultPoolId, playingID, type);
  if (sequence != nullptr) {
    g_pIndex->GetTable(SndIndexTable::DynamicSequences).Add(*sequence);
  }
  return sequence;
}

CSndDynamicSequence::CSndDynamicSequence(SndPlayingID playingID, DynamicSequenceType type)
    : CSndPlaybackInstanceAware(playingID), m_type(type) {}

CSndDynamicSequence::~CSndDynamicSequence() {
  m_playlist.Term();
  ClearItem(m_current);
  ClearItem(m_next);
  SndRefSlotAssign(m_pExternalSources, nullptr);
  SndRefSlotAssign(m_pGameObj, nullptr);
}

uint32_t CSndDynamicSequence::AddRef() {
  return g_pIndex->GetTable(SndIndexTable::DynamicSequences).AddRefObject(*this);
}

std::atomic<CSndDynamicSequence*> CSndDynamicSequence::s_pHandedOver{nullptr};

uint32_t CSndDynamicSequence::Release() {
  CSndIndexItem& table = g_pIndex->GetTable(SndIndexTable::DynamicSequences);
  uint32_t left = 0;
  if (table.ReleaseObjectUnlessLast(*this, left)) {
    return left;
  }
  // The last reference. The game's thread must not wait here for a whole frame (nor
  // while it holds another sequence's playlist, which the audio thread may be waiting
  // for under the main lock): without the lock at once, the audio thread takes over
  // the reference, and the release with it.
  if (g_SndMainLock.TryEnter()) {
    const uint32_t count = table.ReleaseObjectDestroyingAfter(*this);
    g_SndMainLock.Leave();
    return count;
  }
  if (g_pAudioMgr == nullptr) {
    // No frame will come: the lock's holder is a start or an end of the engine.
    const plat::CriticalSectionLock lock(g_SndMainLock);
    return table.ReleaseObjectDestroyingAfter(*this);
  }
  CSndDynamicSequence* head = s_pHandedOver.load(std::memory_order_relaxed);
  do {
    m_pNextHandedOver = head;
  } while (
      !s_pHandedOver.compare_exchange_weak(head, this, std::memory_order_release, std::memory_order_relaxed));
  return 0;
}

void CSndDynamicSequence::ReleaseHandedOver() {
  for (CSndDynamicSequence* sequence = s_pHandedOver.exchange(nullptr, std::memory_order_acquire);
       sequence != nullptr;) {
    CSndDynamicSequence* const next = sequence->m_pNextHandedOver;
    sequence->m_pNextHandedOver = nullptr;
    static_cast<void>(sequence->Release());
    sequence = next;
  }
}

void CSndDynamicSequence::CloseAllOpen() {
  if (g_pIndex == nullptr) {
    return;
  }
  CSndIndexItem& table = g_pIndex->GetTable(SndIndexTable::DynamicSequences);
  // One at a time, each found again from the table's start: a close may destroy the
  // sequence, and the end callback it fires may open or close others.
  for (;;) {
    CSndDynamicSequence* open = nullptr;
    {
      const plat::CriticalSectionLock lock(table.GetLock());
      for (CSndIndexItem::Iterator it = table.Begin(); !it.End(); it.Next()) {
        auto* const sequence = static_cast<CSndDynamicSequence*>(it.Get());
        if (!sequence->IsClosed()) {
          sequence->AddRef();
          open = sequence;
          break;
        }
      }
    }
    if (open == nullptr) {
      return;
    }
    if (open->MarkClosed()) {
      if (g_pPlayingMgr != nullptr) {
        g_pPlayingMgr->RemoveItemActionCount(open->GetPlayingID());
      }
      open->Release(); // the reference of Open
    }
    open->Release();
  }
}

void CSndDynamicSequence::ClearItem(Item& item) {
  SndRefSlotAssign(item.pExternalSources, nullptr);
  item = Item{};
}

void CSndDynamicSequence::SetGameObject(CSndRegisteredObj* gameObj) {
  SndRefSlotAssign(m_pGameObj, gameObj);
}

CSndDynamicSequence::Playlist& CSndDynamicSequence::LockPlaylist() {
  // The lock keeps the sequence alive: a Close carried out meanwhile must not free the
  // playlist or the lock under the game's hands.
  AddRef();
  m_playlistLock.Enter();
  m_lockOwner.store(plat::CurrentThreadId());
  ++m_lockDepth;
  return m_playlist;
}

bool CSndDynamicSequence::UnlockPlaylist() {
  if (m_lockOwner.load() != plat::CurrentThreadId()) {
    return false;
  }
  if (--m_lockDepth == 0) {
    m_lockOwner.store(0);
  }
  m_playlistLock.Leave();
  Release(); // may be the last: nothing of the sequence is touched after it
  return true;
}

void CSndDynamicSequence::ReportEnded(const Item& item) {
  if (g_pPlayingMgr != nullptr) {
    g_pPlayingMgr->NotifyEndOfDynamicSequenceItem(GetPlayingID(), item.audioNodeID, item.pCustomInfo);
  }
}

void CSndDynamicSequence::DropNext() {
  if (m_next.audioNodeID != 0 && !m_nextStarted) {
    ReportEnded(m_next);
  }
  ClearItem(m_next);
  m_nextStarted = false;
}

SndUniqueID CSndDynamicSequence::FetchNextItem() {
  const plat::CriticalSectionLock lock(m_playlistLock);
  ClearItem(m_next);
  m_nextStarted = false;
  if (m_pGameObj == nullptr || GetState() == State::Stopped) {
    return 0;
  }
  SND::SoundEngine::DynamicSequence::PlaylistItem front;
  while (m_playlist.TakeFront(front)) {
    Item item{front.audioNodeID, front.msDelay, front.pCustomInfo, front.pExternalSources};
    if (item.audioNodeID != 0) {
      m_next = item; // the item's reference moves with it
      return item.audioNodeID;
    }
    ReportEnded(item);
    ClearItem(item);
  }
  SetState(State::Waiting);
  return 0;
}

SNDRESULT CSndDynamicSequence::PlayItem(const Item& item, uint32_t transitionMs, uint32_t curve) {
  if (m_pGameObj == nullptr) {
    return SND_Fail;
  }
  CSndParameterNodeBase* const node = FindNode(item.audioNodeID);
  if (node == nullptr) {
    return SND_IdNotFound;
  }
  SndPlaybackParams params;
  params.gameObj = m_pGameObj;
  params.playingID = GetPlayingID();
  params.pExternalSources = m_pExternalSources;
  params.transitionMs = transitionMs;
  params.curve = curve;
  params.delayFrames = MsToOutputFrames(item.msDelay);
  params.frameOffset = params.delayFrames; // the voice waits that long
  params.pSequence = this;
  params.pCreator = this; // the item's instance tells the game when the item has ended
  params.pContinuousContext =
      g_pHierarchy != nullptr ? g_pHierarchy->CreateContinuousContext(*this) : nullptr;
  if (params.pContinuousContext == nullptr) {
    node->Release();
    return SND_Fail;
  }
  if (m_type == SND::SoundEngine::DynamicSequence::DynamicSequenceType_SampleAccurate) {
    if (m_continuationID == 0) {
      m_continuationID = SndNewContinuationID();
    }
    params.continuationID = m_continuationID;
  }
  const SNDRESULT result = node->Play(params);
  node->Release();
  return result;
}

void CSndDynamicSequence::Play(uint32_t transitionMs, uint32_t curve) {
  if (GetState() == State::Playing || m_pauseCount != 0) {
    return;
  }
  SetState(State::Playing);
  PlayFirstThatStarts(transitionMs, curve);
}

void CSndDynamicSequence::PlayFirstThatStarts(uint32_t transitionMs, uint32_t curve) {
  while (FetchNextItem() != 0) {
    SndRefSlotAssign(m_pExternalSources, m_next.pExternalSources);
    if (PlayItem(m_next, transitionMs, curve) == SND_Success) {
      return;
    }
    ReportEnded(m_next);
  }
}

void CSndDynamicSequence::PlayOnPastLostItem() {
  if (GetState() == State::Stopped) {
    return;
  }
  // The item waiting to start is the next one: it is told as ended, and the items after
  // it are taken as a play takes them, the first that starts playing now.
  ReportEnded(m_next);
  PlayFirstThatStarts(0, kLinearCurve);
}

void CSndDynamicSequence::ActOnNodes(uint32_t kind, uint32_t transitionMs, uint32_t curve) {
  SndNodeActionParams params;
  params.kind = static_cast<SndNodeActionKind>(kind);
  params.gameObj = m_pGameObj;
  params.playingID = GetPlayingID();
  params.transitionMs = transitionMs;
  params.curve = curve;
  // The next node first: a stop must not let the current item hand over to it.
  for (const SndUniqueID nodeID : {m_next.audioNodeID, m_current.audioNodeID}) {
    CSndParameterNodeBase* const node = FindNode(nodeID);
    if (node != nullptr) {
      node->ExecuteAction(params);
      node->Release();
    }
  }
}

void CSndDynamicSequence::Pause(uint32_t transitionMs, uint32_t curve) {
  if (GetState() == State::Stopped) {
    return;
  }
  if (++m_pauseCount != 1) {
    return;
  }
  if (g_pAudioMgr != nullptr) {
    g_pAudioMgr->PausePendingActionsOfPlayingID(GetPlayingID());
  }
  ActOnNodes(static_cast<uint32_t>(SndNodeActionKind::Pause), transitionMs, curve);
}

void CSndDynamicSequence::Resume(uint32_t transitionMs, uint32_t curve) {
  if (m_pauseCount == 0) {
    return;
  }
  if (--m_pauseCount != 0) {
    return;
  }
  if (GetState() != State::Playing) {
    Play(transitionMs, curve);
  }
  if (g_pAudioMgr != nullptr) {
    g_pAudioMgr->ResumePendingActionsOfPlayingID(GetPlayingID());
  }
  ActOnNodes(static_cast<uint32_t>(SndNodeActionKind::Resume), transitionMs, curve);
}

void CSndDynamicSequence::Stop(uint32_t transitionMs, uint32_t curve) {
  m_continuationID = 0;
  SetState(State::Stopped);
  m_pauseCount = 0;
  if (g_pAudioMgr != nullptr) {
    g_pAudioMgr->RemovePendingActionsOfPlayingID(GetPlayingID());
  }
  ActOnNodes(static_cast<uint32_t>(SndNodeActionKind::Stop), transitionMs, curve);
  DropNext();
}

void CSndDynamicSequence::Break() {
  m_continuationID = 0;
  if (GetState() == State::Stopped) {
    return;
  }
  SetState(State::Stopped);
  m_pauseCount = 0;
  if (g_pAudioMgr != nullptr) {
    g_pAudioMgr->RemovePendingActionsOfPlayingID(GetPlayingID());
  }
  // The item after the current one will not play; one that started plays to its end.
  if (!m_nextStarted) {
    DropNext();
  }
  CSndParameterNodeBase* const node = FindNode(m_current.audioNodeID);
  if (node != nullptr) {
    node->PlayToEnd(m_pGameObj, m_current.audioNodeID, GetPlayingID());
    node->Release();
  }
}

void CSndDynamicSequence::HandleCommand(uint32_t command, uint32_t transitionMs, uint32_t curve) {
  switch (command) {
  case kCmdPlay:
    Play(transitionMs, curve);
    break;
  case kCmdPause:
    Pause(transitionMs, curve);
    break;
  case kCmdResume:
    Resume(transitionMs, curve);
    break;
  case kCmdStop:
    Stop(transitionMs, curve);
    break;
  case kCmdBreak:
    Break();
    break;
  case kCmdPlaylistChanged: {
    bool hasItems = false;
    {
      const plat::CriticalSectionLock lock(m_playlistLock);
      hasItems = !m_playlist.Empty();
    }
    if (GetState() == State::Waiting && hasItems) {
      Play(0, kLinearCurve);
    }
    break;
  }
  default:
    break;
  }
}

void CSndDynamicSequence::HandleStopPauseResume(uint32_t command, CSndRegisteredObj* gameObj) {
  if (gameObj != nullptr && gameObj != m_pGameObj) {
    return;
  }
  switch (command) {
  case kGlobalStop:
    SetState(State::Stopped);
    m_pauseCount = 0;
    DropNext();
    break;
  case kGlobalPause:
    if (GetState() == State::Playing) {
      ++m_pauseCount;
    }
    break;
  case kGlobalResume:
    // At count 0 there is no pause to undo: counting down would wrap, and the sequence
    // would never play again.
    if (m_pauseCount == 0) {
      break;
    }
    if (--m_pauseCount == 0 && GetState() != State::Stopped) {
      Play(0, kLinearCurve);
    }
    break;
  default:
    break;
  }
}

CSndParameterNodeBase* CSndDynamicSequence::GetNextToPlay(uint32_t& delayFrames) {
  delayFrames = 0;
  ClearItem(m_current);
  m_current = m_next; // the reference moves with the item
  m_next = Item{};
  m_nextStarted = false;
  if (m_current.audioNodeID == 0) {
    return nullptr;
  }
  delayFrames = MsToOutputFrames(m_current.msDelay);
  CSndParameterNodeBase* const node = FindNode(m_current.audioNodeID);
  static_cast<void>(FetchNextItem()); // the following item, or waiting
  return node;
}
