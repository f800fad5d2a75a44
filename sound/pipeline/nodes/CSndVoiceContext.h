#pragma once
// The lower engine's side of one playing voice: its source and the chain behind it
// (pitch, up to four insert effects, low-pass), its state and its virtual-voice standing.
// Once per buffer it decides whether the voice runs (Update), pulls one buffer through
// the chain and mixes it into its bus and sends (Render), and settles what the buffer's
// end brought (EndOfBuffer). Audio thread only, under the engine's main lock.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/pipeline/listeners/CSndVoiceSpeakerVolumes.h"
#include "sound/pipeline/nodes/CSndVPLLPFNode.h"
#include "sound/pipeline/nodes/CSndVPLPitchNode.h"
#include "sound/pipeline/nodes/ISndVoiceInstance.h"
#include "sound/pipeline/nodes/SndVPLState.h"

class CSndUsageSlot;
class CSndVPLFxNodeBase;
class CSndVPLSrcNode;
class CSndFxBase;
class CSndPlaybackInstance;
struct SndMotionBlock;

class CSndVoiceContext {
public:
  static constexpr uint32_t kNumFxSlots = 4;

  enum State : uint32_t { Created = 0, Playing = 1, Stopped = 2, Paused = 3 };

  CSndVoiceContext() = default;
  ~CSndVoiceContext() { Term(); }
  CSndVoiceContext(const CSndVoiceContext&) = delete;
  CSndVoiceContext& operator=(const CSndVoiceContext&) = delete;

  // The voice's rate: the output rate, 375 for a motion voice. Always SND_Success.
  SNDRESULT Init(uint32_t sampleRate);

  // Makes the source ready and attaches it, as the current source (building the chain
  // when the voice is audible) or as the next one. SND_Success or
  // SND_StreamHeaderNotReady when attached; any other result destroys the source, and a
  // voice killed below the threshold answers SND_PlayRefused.
  [[nodiscard]] SNDRESULT AttachSource(CSndVPLSrcNode* source, bool first);
  [[nodiscard]] SNDRESULT BuildChain();
  // Stops and destroys the source with `reason`, and takes the chain down; the next
  // BuildChain sets it up again.
  void ReleaseChain(uint32_t reason);
  void Term();

  // True when the chain is to run this buffer.
  bool Update(SndVPLState& state);
  void Render(SndVPLState& state);
  void EndOfBuffer(SndVPLState& state);

  void SetFxBypass(uint32_t bits, uint32_t mask);
  void RefreshFxBypass(uint32_t slot);
  void RefreshAllFxBypass();
  // The effect of a slot changed while the voice plays.
  void ReplaceFx(uint32_t slot);
  bool UsesFx(const CSndUsageSlot* bank) const;
  // Whether its source, the one queued after it, or an effect reads media of that bank.
  bool UsesBank(const CSndUsageSlot* bank) const;
  SNDRESULT TimeSkip(uint32_t& frames);
  void SetSends(const SndEnvSend (&sends)[kSndMaxSends]);
  // The lower engine's merge of this buffer's sends: last buffer's fade to 0, the new
  // ones take their levels; the new pairs are kept for the next buffer.
  void MergeSends(SndVPLState& state);

  // The speaker gains of this buffer (start and end, dry and wet) and whether the voice
  // is below the volume threshold.
  void ComputeSpeakerVolumes(SndVPLState& state, bool hostsSends, bool& belowThreshold);

  // The queued source becomes the current one, playing on in the same buffer: the old
  // one is stopped and destroyed, the effects follow the new instance.
  CSndVPLSrcNode* SwitchToNextSource();
  // The queued source is stopped (reason 0, or 1 when it failed) and destroyed; the
  // current one plays on.
  void DropNextSource(bool failed = false);
  // A stop of the current source's instance alone that reaches the voice as a command
  // (one of an item paused): the queued source takes the voice over at once, as at the
  // end of a buffer in which the current one stopped, unless its own instance is
  // stopping too. False when nothing takes it over and the voice is to stop.
  bool HandOverToQueued();

  State GetState() const { return m_state; }
  void SetState(State state) { m_state = state; }
  uint32_t GetSampleRate() const { return m_sampleRate; }
  CSndVPLSrcNode* GetSource() const { return m_pSource; }
  CSndVPLSrcNode* GetNextSource() const { return m_pNextSource; }
  const SndEffectiveParams& GetEffectiveParams() const { return m_params; }
  CSndVPLPitchNode& GetPitchNode() { return m_pitchNode; }
  CSndVPLLPFNode& GetLPFNode() { return m_lpfNode; }
  CSndVPLFxNodeBase* GetFxNode(uint32_t slot) const { return slot < kNumFxSlots ? m_pFx[slot] : nullptr; }
  bool IsChainBuilt() const { return m_chainBuilt; }
  // The voice fades in from silence over its next buffer (its first one heard).
  void FadeInAgain() { m_fadeInPending = true; }
  bool IsAudibleThisBuffer() const { return m_audibleThisBuffer; }
  bool WasUpdated() const { return m_updated; }
  uint32_t GetBelowThresholdBehavior() const { return m_belowBehavior; }
  uint32_t GetResumeBehavior() const { return m_resumeBehavior; }
  const SndEnvSend* GetSends() const { return m_sends; }

  const SndMotionBlock* GetMotionBlock() const { return m_pMotion; }

  // The last gains of the first six speakers of each input channel, the start of the
  // next buffer's ramp, when a test gives the gains.
  float m_prevDry[kSndMaxVoiceChannels][kSndVoiceSpeakers] = {};
  float m_prevWet[kSndMaxVoiceChannels][kSndVoiceSpeakers] = {};

private:
  ISndVoiceInstance* Voice() const;
  // The effect node of a slot for the format, as BuildChain makes it: null when the slot
  // has no effect or its effect is left out.
  SNDRESULT MakeFxNode(uint32_t slot, const SndAudioFormat& format, CSndVPLFxNodeBase*& node);
  void DestroyFx(uint32_t slot);
  void DestroySource(CSndVPLSrcNode*& source, uint32_t reason);
  void ConnectChain();
  void PullPitch(SndVPLState& state, uint16_t frames);
  void Stop() { m_state = Stopped; }
  // The queued source takes the voice over from the next buffer on, its chain rebuilt
  // for it; the current one goes. Stopped when it cannot start.
  void GoOnWithQueued();
  // The motion block of this buffer while motion devices are present and the instance
  // sends to motion (a motion voice, or a node with a motion bus), else null.
  SndMotionBlock* PrepareMotion(CSndPlaybackInstance& instance, uint32_t positioningType);

  uint32_t m_sampleRate = 0;
  State m_state = Created;
  CSndVPLPitchNode m_pitchNode;
  CSndVPLLPFNode m_lpfNode;
  CSndVPLSrcNode* m_pSource = nullptr;
  CSndVPLFxNodeBase* m_pFx[kNumFxSlots] = {};
  CSndVPLSrcNode* m_pNextSource = nullptr;
  bool m_updated = false;
  bool m_audibleLastBuffer = true;
  bool m_belowLastBuffer = true;
  bool m_audibleThisBuffer = true;
  bool m_chainBuilt = false;
  // The next rendered buffer is the chain's first: it fades in from silence.
  bool m_fadeInPending = false;
  float m_dryPathLPF = 0.0f;
  SndEffectiveParams m_params;
  SndEnvSend m_sends[kSndMaxSends];
  uint32_t m_resumeBehavior = 0;
  uint32_t m_belowBehavior = 0;
  CSndVPLLPFNode m_dryLPFNode;
  // The voice's gains from buffer to buffer: 2D panning and the listeners.
  CSndVoiceSpeakerVolumes m_volumes;
  SndMotionBlock* m_pMotion = nullptr;

  friend class CSndVoiceContextTestAccess;
};
