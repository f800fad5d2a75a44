#include "sound/core/audio/CSndAudioMgr.h"

#include "sound/core/audio/CSndDynamicSequence.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndEvent.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/ISndBankUsage.h"
#include "sound/core/engine/ISndHierarchy.h"
#include "sound/core/engine/ISndPipeline.h"
#include "sound/core/engine/SndExternalSourceArray.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/engine/SndPoolNew.h"

CSndAudioMgr* g_pAudioMgr = nullptr;

namespace {

bool IsPlayLike(const CSndAction& action) {
  return action.IsPlay() || (action.IsPlayAndContinue() && action.WantsPendingNotification());
}

void RemoveActionCount(SndPlayingID playingID) {
  if (g_pPlayingMgr != nullptr) {
    g_pPlayingMgr->RemoveItemActionCount(playingID);
  }
}

// Gives back what the records still queued at shut-down hold; nothing of them runs but
// the end of a bank's unload.
class QueuedReferences final : public ISndMsgHandler {
public:
  void HandleMsg(const SndQueuedMsg& record) override {
    switch (record.type) {
    case SndMsgType::PostEvent: {
      const auto& msg = static_cast<const SndMsgPostEvent&>(record);
      RemoveActionCount(msg.playingID);
      if (msg.pEvent != nullptr) {
        msg.pEvent->Release();
      }
      if (msg.pExternalSources != nullptr) {
        msg.pExternalSources->Release();
      }
      break;
    }
    case SndMsgType::DynamicSequenceCmd: {
      const auto& msg = static_cast<const SndMsgDynamicSequenceCmd&>(record);
      if (msg.pSequence == nullptr) {
        break;
      }
      if (msg.command == CSndDynamicSequence::kCmdClose) {
        RemoveActionCount(msg.pSequence->GetPlayingID());
        msg.pSequence->Release(); // the reference of Open
      }
      msg.pSequence->Release();
      break;
    }
    case SndMsgType::ExecuteActionOnEvent: {
      const auto& msg = static_cast<const SndMsgExecuteActionOnEvent&>(record);
      if (msg.pEvent != nullptr) {
        msg.pEvent->Release();
      }
      break;
    }
    case SndMsgType::SeekOnEvent: {
      const auto& msg = static_cast<const SndMsgSeekOnEvent&>(record);
      if (msg.pEvent != nullptr) {
        msg.pEvent->Release();
      }
      break;
    }
    case SndMsgType::StopBankUsage: {
      // The unload is finished here, as the audio thread would have: the bank thread
      // that waits for it, and the game's callback, must not wait for ever. Nothing
      // plays any more.
      const auto& msg = static_cast<const SndMsgStopBankUsage&>(record);
      if (msg.pUsage != nullptr) {
        msg.pUsage->Release(false);
      }
      break;
    }
    default:
      break;
    }
  }
};

} // namespace

SNDRESULT CSndAudioMgr::Init(uint32_t commandQueueSize) {
  m_bufferTick = 0;
  m_queue.SetWakeEvent(&m_thread.GetWakeEvent());
  SNDRESULT result = m_queue.Init(commandQueueSize);
  if (result == SND_Success) {
    result = m_pending.Init(kInitialListNodes);
  }
  if (result == SND_Success) {
    result = m_paused.Init(kInitialListNodes);
  }
  return result;
}

SNDRESULT CSndAudioMgr::Start(const SndAudioThreadSettings& settings) {
  return m_thread.Start(settings, *this);
}

void CSndAudioMgr::Stop() {
  m_thread.Stop();
  // Last releases handed over while the last frame held the lock wait for a frame that
  // will not come now.
  {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    CSndDynamicSequence::ReleaseHandedOver();
  }
  // A later thread that happens to get the same ID must not pass for the reader.
  m_queue.SetReaderThread(0);
}

void CSndAudioMgr::Term() {
  Stop();
  // What the walk below calls back must not write into the queue it walks.
  m_queue.Close();
  QueuedReferences releaser;
  m_queue.ForEachQueued(releaser);
  {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    CSndDynamicSequence::ReleaseHandedOver();
  }
  FlushList(m_paused);
  FlushList(m_pending);
  m_queue.Term();
  m_pending.Term();
  m_paused.Term();
  m_extensions.Term();
}

void CSndAudioMgr::FlushList(CSndPendingList& list) {
  while (!list.Empty()) {
    SndPendingAction* const record = list.RemoveAfter(nullptr);
    const SndPlayingID playingID = record->playingID;
    if (record->pAction != nullptr) {
      record->pAction->Release();
    }
    SndDelete(g_DefaultPoolId, record);
    // A delayed or paused action holds its post open as a queued one does: without its
    // count back the post would never end, and the game would wait for its end for ever.
    RemoveActionCount(playingID);
  }
}

void CSndAudioMgr::Perform() {
  const plat::CriticalSectionLock lock(g_SndMainLock);
  const FrameScope frame;
  CSndDynamicSequence::ReleaseHandedOver();
  // What the game asked in one frame starts together, apart from what came before.
  if (g_pPipeline != nullptr) {
    g_pPipeline->IncrementStartBatch();
  }
  ProcessMsgQueue();
  const uint32_t buffers = g_pPipeline != nullptr ? g_pPipeline->GetNumBuffersToRender() : 0;
  for (uint32_t i = 0; i < buffers; ++i) {
    PerformBuffer();
  }
  if (g_pPipeline != nullptr) {
    g_pPipeline->RenderMotionDevices();
  }
}

void CSndAudioMgr::PerformBuffer() {
  const plat::CriticalSectionLock lock(g_SndMainLock);
  const FrameScope frame;
  // The delayed actions due in this buffer are a group of their own.
  if (g_pPipeline != nullptr) {
    g_pPipeline->IncrementStartBatch();
  }
  ProcessPendingActions();
  CallBehavioralExtensions(false);
  if (g_pHierarchy != nullptr) {
    g_pHierarchy->ProcessTransitionsList(m_bufferTick + 1);
    g_pHierarchy->ProcessPathsList(m_bufferTick + 1);
  }
  if (g_pPipeline != nullptr) {
    g_pPipeline->Perform();
    g_pPipeline->ProcessCommands();
  }
  ++m_bufferTick;
}

void CSndAudioMgr::ProcessMsgQueue() {
  const FrameScope frame;
  m_queue.Drain(*this);
}

void CSndAudioMgr::EnqueueOrExecuteAction(SndPendingAction* record) {
  if (g_pPlayingMgr != nullptr) {
    g_pPlayingMgr->AddItemActionCount(record->playingID);
  }
  CSndAction& action = *record->pAction;
  action.AddRef();
  const uint32_t delay = action.GetDelay();
  const uint32_t wholeBuffers = delay / kSndBufferFrames;
  record->launchFrame = m_bufferTick + wholeBuffers;
  record->sampleOffset = delay - wholeBuffers * kSndBufferFrames;
  if (wholeBuffers == 0) {
    Execute(record);
    return;
  }
  if (!m_pending.Insert(record->launchFrame, record)) {
    // Dropped: its count goes too, or the post would never end.
    RemoveActionCount(record->playingID);
    action.Release();
    SndDelete(g_DefaultPoolId, record);
    return;
  }
  if (IsPlayLike(action)) {
    action.PendingNotification(*record, true);
  }
}

void CSndAudioMgr::Execute(SndPendingAction* record) {
  CSndAction* const action = record->pAction;
  action->Execute(*record);
  RemoveActionCount(record->playingID);
  action->Release();
  SndDelete(g_DefaultPoolId, record);
}

void CSndAudioMgr::ProcessPendingActions() {
  while (!m_pending.Empty() && m_pending.First()->key <= m_bufferTick) {
    SndPendingAction* const record = m_pending.RemoveAfter(nullptr);
    if (IsPlayLike(*record->pAction)) {
      record->pAction->PendingNotification(*record, false);
    }
    Execute(record);
    ++g_SndSequenceNumber;
  }
}

void CSndAudioMgr::Dispose(SndPendingAction* record) {
  CSndAction* const action = record->pAction;
  if (IsPlayLike(*action)) {
    action->PendingNotification(*record, false);
  }
  RemoveActionCount(record->playingID);
  action->Release();
  SndDelete(g_DefaultPoolId, record);
}

void CSndAudioMgr::AddBehavioralExtension(SndBehavioralExtension extension) {
  if (extension != nullptr) {
    static_cast<void>(m_extensions.Append(extension, 1)); // nothing is added when it cannot grow
  }
}

void CSndAudioMgr::RemoveBehavioralExtension(SndBehavioralExtension extension) {
  for (uint32_t i = 0; i < m_extensions.Count(); ++i) {
    if (m_extensions[i] == extension) {
      m_extensions.Erase(i);
      return;
    }
  }
}

void CSndAudioMgr::CallBehavioralExtensions(bool lastCall) {
  for (uint32_t i = m_extensions.Count(); i > 0; --i) {
    m_extensions[i - 1](lastCall);
  }
}

void CSndAudioMgr::TermBehavioralExtensions() {
  CallBehavioralExtensions(true);
  m_extensions.Term();
}
