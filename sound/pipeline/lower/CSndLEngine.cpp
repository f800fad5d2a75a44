#include "sound/pipeline/lower/CSndLEngine.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "platform/window/Window.h"
#include "sound/core/api/SndStartupSeams.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/CSndPositionRepository.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/pipeline/CSndResampler.h"
#include "sound/pipeline/CSndSpeakerPan.h"
#include "sound/pipeline/SndAudioBufferCache.h"
#include "sound/pipeline/SndFlushToZero.h"
#include "sound/pipeline/SndOutputTiming.h"
#include "sound/pipeline/feedback/CSndFeedbackDeviceMgr.h"
#include "sound/pipeline/instances/SndUpperRendererFactory.h"
#include "sound/pipeline/listeners/CSndListener.h"
#include "sound/pipeline/nodes/CSndVPLFxNodeBase.h"
#include "sound/pipeline/nodes/CSndVPLSrcNode.h"
#include "sound/pipeline/nodes/CSndVoiceContext.h"
#include "sound/pipeline/output/CSndSink.h"
#include "sound/pipeline/output/CSndSinkDirectSound.h"
#include "sound/pipeline/output/SndCreateSink.h"
#include "sound/sources/vorbis/ProcessorFeatures.h"

struct CSndLEngine::Command {
  Command* next = nullptr;
  CSndPlaybackInstance* instance = nullptr;
  SndVoiceCommand command = SndVoiceCommand::Play;
  uint32_t batch = 0;
  uint32_t ready = 0;
};

// A voice context and where it lives: the waiting list or its mixing bus.
struct CSndLEngine::Voice : CSndVoiceContext {
  // The instance of the source the voice plays now. A chained source takes over from the
  // one before it, whose instance may be gone by the next buffer: the voice asks its
  // context each time rather than keep the instance it was made for.
  CSndPlaybackInstance* Instance() const {
    const CSndVPLSrcNode* const source = GetSource();
    return source != nullptr ? source->GetInstance() : nullptr;
  }

  CSndMixingBus* bus = nullptr;
  Voice* next = nullptr;
  bool feedback = false;
  uint32_t lateFrames = 0; // frames past its start spent waiting for its source
};

namespace {

constexpr uint32_t kFrames = 1024;
constexpr uint32_t kMotionRate = 375;
constexpr uint32_t kDefaultPoolSize = 0x1000000;
constexpr uint32_t kStarvationGap = 9;
constexpr uint32_t kReasonFailed = 1;

SndPlatformInitSettings s_settings;

bool IsPlay(SndVoiceCommand command) {
  return command == SndVoiceCommand::Play || command == SndVoiceCommand::PlayPaused;
}

// The commands an instance keeps while no record is free. Stop looping and seek give the
// same voice whenever they run among pauses and resumes (a seek runs the instance's last
// request), so one bit each holds any number of them. Pauses and resumes keep their
// order: a pause or a resume, then perhaps the other; a third that brings back the first
// ends as the first alone would, and one that repeats the last changes nothing more.
constexpr uint8_t kKeptPause = 0x01;
constexpr uint8_t kKeptResume = 0x02;
constexpr uint8_t kKeptThenOther = 0x04; // after the first of the two above, the other one
constexpr uint8_t kKeptStopLooping = 0x08;
constexpr uint8_t kKeptSeek = 0x10;

void VoiceEffects(CSndFxBase* effect, SndFxInstanceCallback callback, void* cookie) {
  if (effect != nullptr && callback != nullptr) {
    CSndLEngine::Get().ForEachVoiceEffectOfFx(*effect, callback, cookie);
  }
}

// The frames a voice renders per buffer: a motion voice's at its own rate.
uint32_t VoiceFrames(bool feedback, uint32_t rate) {
  return feedback ? 384000 / rate : kFrames;
}

// One buffer of `frames` goes by before the instance starts: its frame offset goes down
// by it, to 0 at least. The frames of the buffer past the start come back, those the
// voice is late by.
uint32_t PassBufferBeforeStart(CSndPlaybackInstance& instance, uint32_t frames) {
  const uint32_t offset = instance.GetFrameOffset();
  instance.SetFrameOffset(offset - std::min(offset, frames));
  return frames - std::min(offset, frames);
}

} // namespace

CSndLEngine& CSndLEngine::Get() {
  static CSndLEngine engine;
  return engine;
}

// ---- settings ------------------------------------------------------------------------------

void CSndLEngine::GetDefaultPlatformInitSettings(SndPlatformInitSettings& settings) {
  settings = SndPlatformInitSettings{};
  settings.hWnd = plat::ActiveWindow();
}

void CSndLEngine::ApplyPlatformSettings(SndPlatformInitSettings* settings) {
  if (settings == nullptr) {
    GetDefaultPlatformInitSettings(s_settings);
    return;
  }
  s_settings = *settings;
  if (s_settings.numRefillsInVoice < 2) {
    s_settings.numRefillsInVoice = 4;
  }
  *settings = s_settings;
}

const SndPlatformInitSettings& CSndLEngine::GetPlatformSettings() {
  return s_settings;
}

bool CSndLEngine::IsCpuFeatureSupported(uint32_t bit) {
  return g_pSndProcessorFeatures != nullptr && (*g_pSndProcessorFeatures & bit) != 0;
}

// ---- start and end -------------------------------------------------------------------------

SNDRESULT CSndLEngine::Init(const SndPlatformInitSettings& settings) {
  m_initialised = true;
  SndPlatformInitSettings copy = settings;
  ApplyPlatformSettings(&copy);
  if (!SND::MemoryMgr::IsInitialized() || SND::ISndStreamMgr::m_pStreamMgr == nullptr) {
    return SND_Fail;
  }
  if (IsCpuFeatureSupported(SND::kProcessorSse2Maths)) {
    CSndResampler::InitSSE2Kernels();
    CSndSinkDirectSound::InitSSE2Kernels();
  } else {
    CSndResampler::InitPlainKernels();
    CSndSinkDirectSound::InitPlainKernels();
  }
  m_rate = s_settings.audioQuality == 1 ? 24000 : 48000;
  g_SndOutputTiming = SndOutputTiming::FromRate(m_rate);

  if (g_LEngineDefaultPoolId == kSndInvalidPoolId) {
    const uint32_t size =
        s_settings.lEngineDefaultPoolSize > 64 ? s_settings.lEngineDefaultPoolSize : kDefaultPoolSize;
    g_LEngineDefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, size, 64, kSndPoolMallocMemory, 16);
    if (g_LEngineDefaultPoolId == kSndInvalidPoolId) {
      return SND_InsufficientMemory;
    }
  }
  m_batch = 0;
  m_sinkRetries = 0;
  m_starvationNoted = false;

  if (m_pSink == nullptr) {
    m_pSink = SndCreateSink(SndSinkKind::DirectSound, s_settings);
    if (m_pSink == nullptr) {
      m_pSink = SndCreateSink(SndSinkKind::Dummy, s_settings);
    }
    if (m_pSink == nullptr) {
      return SND_Fail;
    }
  }
  const SNDRESULT listeners = CSndListener::Init();
  if (listeners != SND_Success) {
    return listeners;
  }
  m_pBlock = static_cast<Command*>(
      SND::MemoryMgr::Malloc(g_LEngineDefaultPoolId, kPreallocatedCommands * sizeof(Command)));
  if (m_pBlock == nullptr) {
    return SND_InsufficientMemory;
  }
  m_pFree = nullptr;
  for (uint32_t i = kPreallocatedCommands; i > 0; --i) {
    Command* const command = new (&m_pBlock[i - 1]) Command{};
    command->next = m_pFree;
    m_pFree = command;
  }
  m_numFree = kPreallocatedCommands;
  m_numReserved = 0;
  m_pKept = nullptr;
  m_pHead = m_pTail = nullptr;
  m_numCommands = 0;
  m_pWaitingHead = m_pWaitingTail = nullptr;
  m_numWaiting = 0;
  CSndSpeakerPan::Init();
  const SNDRESULT buses = CSndLEngine::InitBuses(m_pSink->ChannelMask());
  if (buses != SND_Success) {
    return buses;
  }
  CSndLEngine::SetVoiceEffectWalk(&VoiceEffects);
  g_pLowerEngine = this;
  const SNDRESULT ready = m_pSink->Init();
  if (ready == SND_Success || !m_pSink->IsDeviceOpen()) {
    return ready;
  }
  // A device that opens but whose ring cannot be made ready (taken meanwhile by another
  // program, a sound server that refuses a second stream) may come back as an output
  // lost while playing does: the silent sink keeps time and the device is tried again at
  // the next wakes, rather than the whole engine failing its start.
  DestroySink();
  m_pSink = SndCreateSink(SndSinkKind::Dummy, s_settings);
  if (m_pSink == nullptr) {
    return SND_Fail;
  }
  m_sinkRetries = kSinkRetries;
  return m_pSink->Init();
}

void CSndLEngine::StopAllVoices() {
  while (m_pPlaying != nullptr) {
    Voice* const voice = m_pPlaying;
    RemovePlaying(*voice);
    DestroyVoice(voice);
  }
  while (m_pWaitingHead != nullptr) {
    Voice* const voice = m_pWaitingHead;
    RemoveWaiting(*voice);
    DestroyVoice(voice);
  }
}

void CSndLEngine::Term() {
  if (!m_initialised) {
    return;
  }
  m_initialised = false;
  if (g_pLowerEngine == this) {
    g_pLowerEngine = nullptr;
  }
  const bool poolLive = g_LEngineDefaultPoolId != kSndInvalidPoolId && SND::MemoryMgr::IsInitialized();
  if (poolLive) {
    StopAllVoices();
  }
  while (m_pHead != nullptr) {
    Unlink(m_pHead, nullptr);
  }
  while (m_pKept != nullptr) {
    ForgetKept(*m_pKept);
  }
  if (poolLive) {
    for (Command* command = m_pFree; command != nullptr;) {
      Command* const next = command->next;
      if (command < m_pBlock || command >= m_pBlock + kPreallocatedCommands) {
        SND::MemoryMgr::Free(g_LEngineDefaultPoolId, command);
      }
      command = next;
    }
    if (m_pBlock != nullptr) {
      SND::MemoryMgr::Free(g_LEngineDefaultPoolId, m_pBlock);
    }
  }
  m_pFree = m_pBlock = nullptr;
  m_numFree = 0;
  m_numReserved = 0;
  if (poolLive) {
    CSndLEngine::TermBuses();
  }
  SndAudioBufferCache::Term();
  DestroySink();
  if (m_pFeedback != nullptr) {
    if (poolLive) {
      SndDelete(g_LEngineDefaultPoolId, m_pFeedback);
    }
    m_pFeedback = nullptr;
  }
  std::fill(std::begin(m_playerListeners), std::end(m_playerListeners), uint8_t{0});
  std::fill(std::begin(m_playerVolumes), std::end(m_playerVolumes), 0.0f);
  m_playerVolumesSet = 0;
  CSndEffectsMgr::Term();
  if (poolLive) {
    (void)SND::MemoryMgr::DestroyPool(g_LEngineDefaultPoolId);
  }
  g_LEngineDefaultPoolId = kSndInvalidPoolId;
}

ISndPipeline* CSndLEngine::GetPipeline() {
  return this;
}

uint32_t CSndLEngine::GetSpeakerConfiguration() {
  return m_pSink != nullptr ? m_pSink->ChannelMask() : 0x3;
}

// ---- the sink ------------------------------------------------------------------------------

void CSndLEngine::DestroySink() {
  if (m_pSink != nullptr) {
    m_pSink->Term();
    SndDelete(g_LEngineDefaultPoolId, m_pSink);
    m_pSink = nullptr;
  }
}

CSndSink* CSndLEngine::MakeStartedSink() {
  CSndSink* const sink = SndCreateSink(SndSinkKind::Dummy, s_settings);
  if (sink == nullptr) {
    return nullptr;
  }
  if (sink->Init() != SND_Success || sink->Start() != SND_Success) {
    sink->Term();
    SndDelete(g_LEngineDefaultPoolId, sink);
    return nullptr;
  }
  return sink;
}

void CSndLEngine::StartOutput() {
  if (m_pSink == nullptr || m_pSink->Start() == SND_Success) {
    return;
  }
  // A device that opened but does not play never moves its cursors, so its ring would
  // ask for a whole refill at every wake and the sounds would run ahead of time: the
  // silent sink keeps time instead, and the device is tried again as after a loss.
  DestroySink();
  m_pSink = MakeStartedSink();
  m_sinkRetries = kSinkRetries;
}

uint32_t CSndLEngine::GetRefillTimeMs() {
  return m_pSink != nullptr ? m_pSink->GetRefillTime() : g_SndOutputTiming.halfBufferMs;
}

uint32_t CSndLEngine::GetNumBuffersToRender() {
  if (m_sinkRetries > 0) {
    --m_sinkRetries;
    if (CSndSink* const device = SndCreateSink(SndSinkKind::DirectSound, s_settings)) {
      if (device->Init() == SND_Success && device->Start() == SND_Success) {
        DestroySink();
        m_pSink = device;
        m_sinkRetries = 0;
      } else {
        device->Term();
        SndDelete(g_LEngineDefaultPoolId, device);
      }
    }
  }
  uint32_t buffers = 0;
  if (m_pSink != nullptr && m_pSink->GetNumBuffersToRefill(buffers) == SND_Success) {
    return buffers;
  }
  // The output is gone (or not even the silent sink could be had at the last wake):
  // the silent sink takes over and the device is tried again at the next wakes.
  DestroySink();
  m_pSink = MakeStartedSink();
  m_sinkRetries = kSinkRetries;
  return 0;
}

// ---- commands ------------------------------------------------------------------------------

CSndLEngine::Command* CSndLEngine::PopFree() {
  Command* const command = m_pFree;
  m_pFree = command->next;
  --m_numFree;
  return command;
}

CSndLEngine::Command* CSndLEngine::NewCommand(CSndPlaybackInstance* shareOf) {
  Command* command = nullptr;
  if (m_numFree > m_numReserved) {
    command = PopFree();
  } else if (void* const memory = g_LEngineDefaultPoolId != kSndInvalidPoolId
                                      ? SND::MemoryMgr::Malloc(g_LEngineDefaultPoolId, sizeof(Command))
                                      : nullptr) {
    command = new (memory) Command{};
  } else if (shareOf != nullptr && shareOf->m_lowerReservedCommands > 0 && m_numFree > 0) {
    --shareOf->m_lowerReservedCommands;
    --m_numReserved;
    command = PopFree();
  }
  if (command == nullptr) {
    return nullptr;
  }
  *command = Command{};
  if (m_pTail != nullptr) {
    m_pTail->next = command;
  } else {
    m_pHead = command;
  }
  m_pTail = command;
  ++m_numCommands;
  return command;
}

void CSndLEngine::FreeCommand(Command* command) {
  const bool preallocated =
      m_pBlock != nullptr && command >= m_pBlock && command < m_pBlock + kPreallocatedCommands;
  // Records beyond the block go back to their pool once the instances' share is kept.
  if (!preallocated && m_numFree >= m_numReserved + kPreallocatedCommands) {
    SND::MemoryMgr::Free(g_LEngineDefaultPoolId, command);
    return;
  }
  command->next = m_pFree;
  m_pFree = command;
  ++m_numFree;
}

bool CSndLEngine::ReserveCommands(CSndPlaybackInstance& instance) {
  while (m_numFree < m_numReserved + kCommandsPerInstance) {
    void* const memory = g_LEngineDefaultPoolId != kSndInvalidPoolId
                             ? SND::MemoryMgr::Malloc(g_LEngineDefaultPoolId, sizeof(Command))
                             : nullptr;
    if (memory == nullptr) {
      return false;
    }
    Command* const command = new (memory) Command{};
    command->next = m_pFree;
    m_pFree = command;
    ++m_numFree;
  }
  m_numReserved += kCommandsPerInstance;
  instance.m_lowerReservedCommands = kCommandsPerInstance;
  return true;
}

void CSndLEngine::ReleaseReservation(CSndPlaybackInstance& instance) {
  // After Term nothing is kept any more.
  m_numReserved -= std::min<uint32_t>(m_numReserved, instance.m_lowerReservedCommands);
  instance.m_lowerReservedCommands = 0;
}

void CSndLEngine::Unlink(Command* command, Command* previous) {
  if (previous != nullptr) {
    previous->next = command->next;
  } else {
    m_pHead = command->next;
  }
  if (m_pTail == command) {
    m_pTail = previous;
  }
  --m_numCommands;
  FreeCommand(command);
}

SNDRESULT CSndLEngine::AddCommand(SndVoiceCommand command, CSndPlaybackInstance& instance) {
  // An instance's play and its stop may take the records it set aside; any other
  // command that finds none waits on the instance, and those after it wait behind it.
  const bool own = IsPlay(command) || command == SndVoiceCommand::Stop;
  Command* const record =
      own || instance.m_lowerKeptCommands == 0 ? NewCommand(own ? &instance : nullptr) : nullptr;
  if (record == nullptr) {
    if (own) {
      return SND_Fail;
    }
    Keep(instance, command);
    return SND_Success;
  }
  record->instance = &instance;
  record->command = command;
  record->batch = m_batch;
  if (command == SndVoiceCommand::Stop) {
    ForgetKept(instance); // nothing that waited matters to a voice that stops
  }
  return SND_Success;
}

void CSndLEngine::Keep(CSndPlaybackInstance& instance, SndVoiceCommand command) {
  uint8_t& kept = instance.m_lowerKeptCommands;
  if (kept == 0) {
    instance.m_pNextLowerKept = m_pKept;
    m_pKept = &instance;
  }
  switch (command) {
  case SndVoiceCommand::StopLooping:
    kept |= kKeptStopLooping;
    break;
  case SndVoiceCommand::Seek:
    kept |= kKeptSeek;
    break;
  case SndVoiceCommand::Pause:
  case SndVoiceCommand::Resume: {
    const uint8_t asked = command == SndVoiceCommand::Pause ? kKeptPause : kKeptResume;
    const uint8_t first = kept & (kKeptPause | kKeptResume);
    if (first == 0) {
      kept |= asked;
    } else if ((kept & kKeptThenOther) == 0) {
      if (asked != first) {
        kept |= kKeptThenOther;
      }
    } else if (asked == first) {
      kept &= static_cast<uint8_t>(~kKeptThenOther);
    }
    break;
  }
  default:
    break; // plays and stops never wait here
  }
}

void CSndLEngine::SendKept() {
  while (m_pKept != nullptr) {
    CSndPlaybackInstance& instance = *m_pKept;
    uint8_t& kept = instance.m_lowerKeptCommands;
    while (kept != 0) {
      SndVoiceCommand command = SndVoiceCommand::Seek;
      uint8_t rest = static_cast<uint8_t>(kept & ~kKeptSeek);
      if ((kept & (kKeptPause | kKeptResume)) != 0) {
        const bool pause = (kept & kKeptPause) != 0;
        command = pause ? SndVoiceCommand::Pause : SndVoiceCommand::Resume;
        rest = static_cast<uint8_t>(kept & ~(kKeptPause | kKeptResume | kKeptThenOther));
        if ((kept & kKeptThenOther) != 0) {
          rest |= pause ? kKeptResume : kKeptPause;
        }
      } else if ((kept & kKeptStopLooping) != 0) {
        command = SndVoiceCommand::StopLooping;
        rest = static_cast<uint8_t>(kept & ~kKeptStopLooping);
      }
      Command* const record = NewCommand(nullptr);
      if (record == nullptr) {
        return; // still no room: the next buffer tries again
      }
      record->instance = &instance;
      record->command = command;
      record->batch = m_batch;
      kept = rest;
    }
    m_pKept = instance.m_pNextLowerKept;
    instance.m_pNextLowerKept = nullptr;
  }
}

void CSndLEngine::ForgetKept(CSndPlaybackInstance& instance) {
  if (instance.m_lowerKeptCommands == 0) {
    return;
  }
  instance.m_lowerKeptCommands = 0;
  for (CSndPlaybackInstance** link = &m_pKept; *link != nullptr; link = &(*link)->m_pNextLowerKept) {
    if (*link == &instance) {
      *link = instance.m_pNextLowerKept;
      break;
    }
  }
  instance.m_pNextLowerKept = nullptr;
}

SNDRESULT CSndLEngine::AddStopCommand(CSndPlaybackInstance& instance) {
  for (Command* command = m_pHead; command != nullptr; command = command->next) {
    if (command->instance != &instance) {
      continue;
    }
    if (IsPlay(command->command) && instance.GetVoice() == nullptr) {
      // Its play never ran: nothing is made, and the instance hears at once.
      RemoveCommands(instance);
      instance.NotifyDestroyed(kReasonFailed);
      return SND_Success;
    }
    break;
  }
  return AddCommand(SndVoiceCommand::Stop, instance);
}

void CSndLEngine::RemoveCommands(CSndPlaybackInstance& instance) {
  ForgetKept(instance);
  Command* previous = nullptr;
  for (Command* command = m_pHead; command != nullptr;) {
    Command* const next = command->next;
    if (command->instance == &instance) {
      Unlink(command, previous);
    } else {
      previous = command;
    }
    command = next;
  }
}

bool CSndLEngine::IsWaiting(const Voice& voice) const {
  for (const Voice* v = m_pWaitingHead; v != nullptr; v = v->next) {
    if (v == &voice) {
      return true;
    }
  }
  return false;
}

void CSndLEngine::RemoveWaiting(Voice& voice) {
  Voice* previous = nullptr;
  for (Voice* v = m_pWaitingHead; v != nullptr; previous = v, v = v->next) {
    if (v == &voice) {
      (previous != nullptr ? previous->next : m_pWaitingHead) = v->next;
      if (m_pWaitingTail == v) {
        m_pWaitingTail = previous;
      }
      v->next = nullptr;
      --m_numWaiting;
      return;
    }
  }
}

void CSndLEngine::RemovePlaying(Voice& voice) {
  Voice* previous = nullptr;
  for (Voice* v = m_pPlaying; v != nullptr; previous = v, v = v->next) {
    if (v == &voice) {
      (previous != nullptr ? previous->next : m_pPlaying) = v->next;
      v->next = nullptr;
      --m_numPlaying;
      return;
    }
  }
}

void CSndLEngine::DestroyVoice(Voice* voice) {
  if (voice->bus != nullptr) {
    voice->bus->mix.Detach();
    voice->bus = nullptr;
  }
  SndDelete(g_LEngineDefaultPoolId, voice);
}

bool CSndLEngine::Place(Voice& voice) {
  const CSndPlaybackInstance* const instance = voice.Instance();
  CSndParameterNodeBase* const node = instance != nullptr ? instance->GetNode() : nullptr;
  CSndParameterNodeBase* const mixing = node != nullptr ? node->GetMixingBus() : nullptr;
  CSndMixingBus* const bus = CSndLEngine::GetMixingBus(static_cast<CSndBus*>(mixing), voice.feedback);
  if (bus == nullptr) {
    return false;
  }
  bus->mix.UpdateVolumes(); // counts the voice as attached
  voice.bus = bus;
  voice.next = nullptr;
  Voice** tail = &m_pPlaying;
  while (*tail != nullptr) {
    tail = &(*tail)->next;
  }
  *tail = &voice;
  ++m_numPlaying;
  return true;
}

bool CSndLEngine::ChainToPlaying(CSndPlaybackInstance& instance) {
  const uint32_t sequence = instance.GetSequenceID();
  if (sequence == 0) {
    return false;
  }
  for (Voice* v = m_pPlaying; v != nullptr; v = v->next) {
    const CSndVPLSrcNode* const current = v->GetSource();
    const CSndPlaybackInstance* const playing = current != nullptr ? current->GetInstance() : nullptr;
    if (playing == nullptr || playing == &instance || playing->GetSequenceID() != sequence ||
        v->GetState() == CSndVoiceContext::Stopped) {
      continue;
    }
    CSndVPLSrcNode* const next = CSndVPLSrcNode::Create(&instance);
    if (next == nullptr) {
      instance.ClearVoiceState();
      instance.NotifyDestroyed(kReasonFailed);
    } else {
      // A source that cannot go on has told its instance already.
      static_cast<void>(v->AttachSource(next, false));
    }
    return true;
  }
  return false;
}

bool CSndLEngine::MakeVoice(Command& command) {
  CSndPlaybackInstance& instance = *command.instance;
  if (ChainToPlaying(instance)) {
    return false; // the play goes with the voice it continues
  }
  auto* const voice = SndNew<Voice>(g_LEngineDefaultPoolId);
  if (voice == nullptr) {
    instance.ClearVoiceState();
    instance.NotifyDestroyed(kReasonFailed);
    return false;
  }
  voice->feedback = instance.IsMotion();
  (void)voice->Init(voice->feedback ? kMotionRate : m_rate);
  CSndVPLSrcNode* const source = CSndVPLSrcNode::Create(&instance);
  const SNDRESULT attached = source != nullptr ? voice->AttachSource(source, true) : SND_Fail;
  if (attached == SND_StreamHeaderNotReady) {
    (m_pWaitingTail != nullptr ? m_pWaitingTail->next : m_pWaitingHead) = voice;
    m_pWaitingTail = voice;
    ++m_numWaiting;
    return true;
  }
  if (attached == SND_Success || attached == SND_NoDataReady) {
    if (!Place(*voice)) {
      DestroyVoice(voice);
      return false;
    }
    command.ready = 1;
    return true;
  }
  DestroyVoice(voice);
  return false;
}

CSndLEngine::Voice* CSndLEngine::FindPlaying(const CSndPlaybackInstance& instance, bool nextSource) const {
  for (Voice* v = m_pPlaying; v != nullptr; v = v->next) {
    const CSndVPLSrcNode* const source = nextSource ? v->GetNextSource() : v->GetSource();
    if (source != nullptr && source->GetInstance() == &instance) {
      return v;
    }
  }
  return nullptr;
}

void CSndLEngine::ExecuteCommands() {
  if (m_pKept != nullptr) {
    SendKept();
  }
  // First pass: every play of an instance without a voice gets one.
  Command* previous = nullptr;
  for (Command* command = m_pHead; command != nullptr;) {
    Command* const next = command->next;
    if (command->instance->GetVoice() == nullptr && IsPlay(command->command) && !MakeVoice(*command)) {
      Unlink(command, previous);
    } else {
      previous = command;
    }
    command = next;
  }

  // Second pass, in runs of one batch: a run starts only once every play in it is ready.
  Command* beforeRun = nullptr;
  Command* runStart = m_pHead;
  while (runStart != nullptr) {
    const uint32_t batch = runStart->batch;
    bool waits = false;
    previous = beforeRun;
    for (Command* command = runStart; command != nullptr && command->batch == batch;) {
      Command* const next = command->next;
      auto* const voice = static_cast<Voice*>(command->instance->GetVoice());
      if (IsPlay(command->command) && command->ready == 0 && voice != nullptr &&
          voice->GetState() != CSndVoiceContext::Stopped && IsWaiting(*voice)) {
        const SNDRESULT result = voice->GetSource() != nullptr ? voice->GetSource()->MarkReady() : SND_Fail;
        if (result == SND_StreamHeaderNotReady) {
          waits = true;
        } else if (result != SND_Success) {
          RemoveWaiting(*voice);
          DestroyVoice(voice);
          Unlink(command, previous);
          if (runStart == command) {
            runStart = next;
          }
          command = next;
          continue;
        } else {
          RemoveWaiting(*voice);
          CatchUp(*voice);
          if (!Place(*voice)) {
            DestroyVoice(voice);
            Unlink(command, previous);
            if (runStart == command) {
              runStart = next;
            }
            command = next;
            continue;
          }
          command->ready = 1;
        }
      }
      previous = command;
      command = next;
    }
    if (runStart == nullptr || runStart->batch != batch) {
      continue; // the whole run went
    }

    previous = beforeRun;
    Command* command = runStart;
    bool first = true;
    while (command != nullptr && command->batch == batch) {
      Command* const next = command->next;
      CSndVoiceContext* context = nullptr;
      if (waits) {
        previous = command;
        command = next;
        first = false;
        continue;
      }
      const bool stopLooping = command->command == SndVoiceCommand::StopLooping;
      // A stop looping may be for the source queued on a voice rather than the one it
      // plays, and a stop may be for either.
      const bool stop = command->command == SndVoiceCommand::Stop;
      if (command->ready != 0) {
        context = command->instance->GetVoice();
      } else if (Voice* found = FindPlaying(*command->instance, stopLooping)) {
        context = found;
        if (found->GetState() != CSndVoiceContext::Created) {
          command->ready = 1;
        }
      } else if (Voice* found = FindPlaying(*command->instance, stop)) {
        context = found;
        if (found->GetState() != CSndVoiceContext::Created) {
          command->ready = 1;
        }
      } else {
        CSndVoiceContext* const own = command->instance->GetVoice();
        if (own != nullptr && (stopLooping || (own->GetSource() != nullptr &&
                                               own->GetSource()->GetInstance() == command->instance))) {
          context = own;
        }
      }
      const bool runs =
          context != nullptr && (command->ready != 0 || command->command == SndVoiceCommand::Stop);
      if (context != nullptr && runs) {
        RunCommand(*command, *context);
      }
      if (context == nullptr || runs) {
        Unlink(command, previous);
        if (first) {
          runStart = next;
        }
      } else {
        previous = command;
        first = false;
      }
      command = next;
    }
    beforeRun = previous;
    runStart = command;
  }
}

void CSndLEngine::CatchUp(Voice& voice) {
  CSndPlaybackInstance* const playing = voice.Instance();
  const uint32_t late = voice.lateFrames;
  voice.lateFrames = 0;
  // A source still to seek has not placed itself yet; what it skips is known only after.
  if (late == 0 || playing == nullptr || !playing->KeepsItsPlaceWhenLate() ||
      (playing->GetSeekFlags() & kSndSeekPending) != 0) {
    return;
  }
  CSndPlaybackInstance& instance = *playing;
  // The frames the voice is late, at its own rate, are that many of its source's at the
  // source's rate; the source drops them on top of what its seek left to drop.
  const uint32_t rate = voice.feedback ? kMotionRate : m_rate;
  const uint64_t frames = uint64_t{late} * instance.GetMediaFormat().sampleRate / (rate != 0 ? rate : 1);
  const uint64_t drop = frames + instance.GetSeekPosition();
  instance.SetSeekDone(drop > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(drop));
}

void CSndLEngine::RunCommand(Command& command, CSndVoiceContext& context) {
  CSndPlaybackInstance& instance = *command.instance;
  CSndVPLSrcNode* const source = context.GetSource();
  auto stop = [&] {
    instance.ClearVoiceState();
    context.SetState(CSndVoiceContext::Stopped);
  };
  auto play = [&] {
    if (context.GetState() == CSndVoiceContext::Created) {
      if (source != nullptr) {
        source->Start();
        source->NotifySourceDuration();
      }
      context.SetState(CSndVoiceContext::Playing);
    } else {
      stop();
    }
  };
  auto pause = [&] {
    if (context.GetState() == CSndVoiceContext::Playing) {
      if (source != nullptr) {
        source->Pause();
      }
      context.SetState(CSndVoiceContext::Paused);
    } else {
      stop();
    }
  };
  switch (command.command) {
  case SndVoiceCommand::Play:
    play();
    break;
  case SndVoiceCommand::PlayPaused:
    play();
    if (context.GetState() != CSndVoiceContext::Stopped) {
      pause();
    }
    break;
  case SndVoiceCommand::Stop:
    // A stop that comes as a command (of an item paused, or fading into its pause) is
    // the stop of the item that has the voice alone: the item of its chain that waits
    // on the voice goes on in its place, as after a stop of an item that plays, rather
    // than going with it unheard as though it had played (the chain then jumping on
    // past it).
    if (source != nullptr && source->GetInstance() == &instance && context.HandOverToQueued()) {
      instance.ClearVoiceState();
    } else if (context.GetNextSource() != nullptr && context.GetNextSource()->GetInstance() == &instance) {
      // The stop of the item queued on the voice: it ends now, told so, rather than being
      // held, its play count and instance with it, until the item before it has ended;
      // what plays now plays on.
      context.DropNextSource();
    } else {
      stop();
    }
    break;
  case SndVoiceCommand::Pause:
    pause();
    break;
  case SndVoiceCommand::Resume:
    if (context.GetState() == CSndVoiceContext::Paused) {
      if (source != nullptr) {
        source->Resume(context.GetPitchNode().GetResampler().GetLastRate());
      }
      context.SetState(CSndVoiceContext::Playing);
    } else if (context.GetState() != CSndVoiceContext::Playing) {
      stop();
    }
    break;
  case SndVoiceCommand::StopLooping:
    if (source != nullptr && source->GetInstance() == &instance) {
      if (!source->IsStarted() || source->StopLooping() != SND_Success) {
        stop();
      }
    } else if (context.GetNextSource() != nullptr && context.GetNextSource()->GetInstance() == &instance) {
      // The queued continuation is this instance's: it goes, and what plays now plays on.
      context.DropNextSource();
    } else {
      stop();
    }
    break;
  case SndVoiceCommand::Seek:
    if (context.GetBelowThresholdBehavior() == kSndVirtualSend && context.GetResumeBehavior() == 0) {
      instance.SetSeekDone(0);
    } else if (source != nullptr && source->IsStarted()) {
      context.GetLPFNode().ReleaseBuffer();
      if (context.GetLPFNode().Seek() != SND_Success) {
        stop();
      }
    }
    break;
  }
}

// ---- the render ----------------------------------------------------------------------------

void CSndLEngine::NoteStarvation() {
  if (m_pSink == nullptr || !m_pSink->IsStarved()) {
    return;
  }
  m_pSink->ResetStarved();
  const uint32_t frame = g_pAudioMgr != nullptr ? g_pAudioMgr->GetBufferTick() : 0;
  if (!m_starvationNoted || frame - m_lastStarvation >= kStarvationGap) {
    m_lastStarvation = frame;
    m_starvationNoted = true;
  }
}

void CSndLEngine::RenderVoice(Voice& voice) {
  SndVPLState state;
  state.context = &voice;
  state.bus = voice.bus;
  state.buffer.maxFrames = static_cast<uint16_t>(VoiceFrames(voice.feedback, m_rate));
  state.result = SND_NeedsData;
  state.feedback = voice.feedback;
  const CSndBus* const node = voice.bus->mix.GetBusNode();
  state.submixHost = node != nullptr && node->HasSubmixFlag();
  if (voice.Update(state)) {
    voice.MergeSends(state);
    voice.Render(state);
    if (state.result != SND_NoDataReady) {
      voice.GetLPFNode().ReleaseBuffer();
    } else if (CSndPlaybackInstance* const instance = voice.Instance();
               instance != nullptr && voice.GetPitchNode().IsStartOffsetPending() &&
               instance->KeepsItsPlaceWhenLate()) {
      // Not a sample out yet, for want of data: its start goes by as if it still waited
      // for its source, and its fade-in waits for its first buffer heard.
      voice.FadeInAgain();
      voice.lateFrames = PassBufferBeforeStart(*instance, VoiceFrames(voice.feedback, m_rate));
      CatchUp(voice);
    }
  }
  voice.EndOfBuffer(state);
}

void CSndLEngine::RenderPass() {
  // Voices that wait for their source keep their start time: the wait counts against
  // their frame offset, down to a start at once.
  Voice* previous = nullptr;
  for (Voice* voice = m_pWaitingHead; voice != nullptr;) {
    Voice* const next = voice->next;
    CSndPlaybackInstance* const instance = voice->Instance();
    if (voice->GetState() == CSndVoiceContext::Stopped || instance == nullptr) {
      if (instance != nullptr) {
        RemoveCommands(*instance);
      }
      RemoveWaiting(*voice);
      DestroyVoice(voice);
    } else {
      const uint32_t late = PassBufferBeforeStart(*instance, VoiceFrames(voice->feedback, m_rate));
      voice->lateFrames = late > UINT32_MAX - voice->lateFrames ? UINT32_MAX : voice->lateFrames + late;
      previous = voice;
    }
    voice = next;
  }
  (void)previous;

  for (uint32_t b = CSndLEngine::GetNumMixingBuses(); b-- > 0;) {
    CSndMixingBus* const bus = CSndLEngine::GetMixingBusAt(b);
    for (Voice* voice = m_pPlaying; voice != nullptr;) {
      Voice* const next = voice->next;
      if (voice->bus == bus) {
        if (voice->GetState() != CSndVoiceContext::Stopped) {
          RenderVoice(*voice);
        }
        if (voice->GetState() == CSndVoiceContext::Stopped) {
          RemovePlaying(*voice);
          DestroyVoice(voice);
        }
      }
      voice = next;
    }
  }
}

void CSndLEngine::Perform() {
  ExecuteCommands();
  NoteStarvation();
  const bool motion = m_pFeedback != nullptr && m_pFeedback->HasDevices();
  if (motion) {
    m_pFeedback->CheckStarvation(g_pAudioMgr != nullptr ? g_pAudioMgr->GetBufferTick() : 0);
  }
  if (g_pPositionRepository != nullptr) {
    g_pPositionRepository->UpdateTime();
  }
  {
    SndFlushToZeroScope flushToZero;
    RenderPass();
    const bool mixed = CSndLEngine::MixDownAll();
    if (m_pSink != nullptr) {
      if (mixed) {
        SndAudioBuffer output;
        output.data = const_cast<float*>(CSndLEngine::GetOutput());
        output.channelMask = m_pSink->ChannelMask();
        output.status = SND_DataReady;
        output.maxFrames = static_cast<uint16_t>(kFrames);
        output.validFrames = static_cast<uint16_t>(kFrames);
        (void)m_pSink->PassData(output);
      } else {
        (void)m_pSink->PassSilence(kFrames);
      }
    }
    if (mixed) {
      CSndLEngine::ClearMaster();
    }
    if (motion) {
      m_pFeedback->RenderMixes();
    }
  }
  CSndLEngine::DestroyIdleBuses();
}

// ---- banks ---------------------------------------------------------------------------------

bool CSndLEngine::VoiceUsesBank(const CSndPlaybackInstance& instance, const ISndBankUsage& bank) {
  const CSndVoiceContext* const voice = instance.GetVoice();
  const auto* const slot = dynamic_cast<const CSndUsageSlot*>(&bank);
  return voice != nullptr && slot != nullptr && voice->UsesBank(slot);
}

void CSndLEngine::RemoveBusFxUsingBank(const ISndBankUsage& bank) {
  if (const auto* const slot = dynamic_cast<const CSndUsageSlot*>(&bank)) {
    CSndLEngine::ReleaseFxOfBank(slot);
  }
}

// ---- effects -------------------------------------------------------------------------------

void CSndLEngine::ForEachVoiceEffectOfFx(const CSndFxBase& effect, SndFxInstanceCallback callback,
                                         void* cookie) const {
  const auto visit = [&](const Voice* voice) {
    for (uint32_t slot = 0; slot < CSndVoiceContext::kNumFxSlots; ++slot) {
      const CSndVPLFxNodeBase* const fx = voice->GetFxNode(slot);
      if (fx != nullptr && fx->RunsEffect(effect)) {
        const CSndPlaybackInstance* const instance = fx->GetInstance();
        callback(fx->GetParams(), instance != nullptr ? instance->GetGameObj() : nullptr, cookie);
      }
    }
  };
  for (const Voice* voice = m_pPlaying; voice != nullptr; voice = voice->next) {
    visit(voice);
  }
  for (const Voice* voice = m_pWaitingHead; voice != nullptr; voice = voice->next) {
    visit(voice);
  }
}

// ---- motion --------------------------------------------------------------------------------

SNDRESULT CSndLEngine::AddMotionDevice(uint8_t player, uint16_t companyID, uint16_t deviceID,
                                       uint32_t settingsWord) {
  if (player >= CSndFeedbackDeviceMgr::kPlayers) {
    return SND_InvalidParameter;
  }
  if (m_pFeedback == nullptr) {
    if (g_LEngineDefaultPoolId == kSndInvalidPoolId) {
      return SND_Fail;
    }
    m_pFeedback = SndNew<CSndFeedbackDeviceMgr>(g_LEngineDefaultPoolId, m_rate);
    if (m_pFeedback == nullptr) {
      return SND_InsufficientMemory;
    }
    for (uint8_t p = 0; p < CSndFeedbackDeviceMgr::kPlayers; ++p) {
      (void)m_pFeedback->SetPlayerListener(p, m_playerListeners[p]);
    }
  }
  const SNDRESULT result =
      m_pFeedback->AddPlayerDevice(player, companyID, deviceID, settingsWord, &s_settings);
  // A volume the game gave the player before this device came holds for it too: a game
  // that turns a player's motion down at start has it off on the pad plugged in later.
  if (result == SND_Success && player < CSndFeedbackDeviceMgr::kPlayers &&
      (m_playerVolumesSet & (1u << player)) != 0) {
    (void)m_pFeedback->SetPlayerVolume(player, m_playerVolumes[player]);
  }
  return result;
}

void CSndLEngine::RenderMotionDevices() {
  if (m_pFeedback != nullptr) {
    m_pFeedback->Render();
  }
}

void CSndLEngine::SetPlayerListener(uint8_t player, uint8_t listener) {
  // Kept for the manager the first device makes: set before any device (a game sets its
  // players up at start, before a pad is plugged in), it was lost, and the player heard
  // listener 0.
  if (player < CSndFeedbackDeviceMgr::kPlayers) {
    m_playerListeners[player] = listener;
  }
  if (m_pFeedback != nullptr) {
    (void)m_pFeedback->SetPlayerListener(player, listener);
  }
}

void CSndLEngine::AddPlayerDevice(uint8_t player, uint16_t companyID, uint16_t deviceID, void* deviceParams) {
  (void)AddMotionDevice(player, companyID, deviceID,
                        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(deviceParams)));
}

void CSndLEngine::RemovePlayerDevice(uint8_t player, uint16_t companyID, uint16_t deviceID) {
  if (m_pFeedback != nullptr) {
    (void)m_pFeedback->RemovePlayerDevice(player, companyID, deviceID);
  }
}

void CSndLEngine::SetPlayerVolume(uint8_t player, float volume) {
  // Kept for the devices the player gets later.
  if (player < CSndFeedbackDeviceMgr::kPlayers) {
    m_playerVolumes[player] = volume;
    m_playerVolumesSet = static_cast<uint8_t>(m_playerVolumesSet | (1u << player));
  }
  if (m_pFeedback != nullptr) {
    (void)m_pFeedback->SetPlayerVolume(player, volume);
  }
}

void SndInstallLowerEngine() {
  SndInstallUpperRendererFactory(CSndLEngine::Get());
}
