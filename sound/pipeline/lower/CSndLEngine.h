#pragma once
// The lower engine: the output sink (with its fall-back to the silent sink and the
// retries of the device), the command list the playback instances fill, the voices that
// wait for their source and those playing in their mixing buses, and the render of one
// buffer (CSndLEngine.cpp). Its buses, static operations of the same class
// (CSndLEngineBuses.cpp): the mixing buses, the environmental buses and the master bus
// with the master output buffer; the order in which a buffer's buses mix down; the bus
// and master-bus operations the hierarchy's buses call (through ISndBusLowerEngine), the
// environments manager's bypass hook, the effects of a share set that run on buses, and
// the release of bus effects when a bank goes.
//
// One engine per process, reached through Get (and the upper renderer's factory) once
// Init ran. Everything runs under the engine's main lock: Init and Term inside the sound
// engine's start and end, the rest on the audio thread.

#include <cstdint>

#include "sound/core/engine/ISndPipeline.h"
#include "sound/core/engine/SndInitSettings.h"
#include "sound/hierarchy/CSndFxBase.h"
#include "sound/pipeline/instances/ISndLowerEngine.h"
#include "sound/pipeline/mixing/CSndMixingBuses.h"

class CSndBus;
class CSndFeedbackDeviceMgr;
class CSndSink;
class CSndUsageSlot;
class CSndVoiceContext;

class CSndLEngine final : public ISndLowerEngine, public ISndPipeline {
public:
  static constexpr uint32_t kPreallocatedCommands = 512;
  // Each instance's play and its stop.
  static constexpr uint8_t kCommandsPerInstance = 2;
  // Wakes at which a failed device is tried again, one try per wake.
  static constexpr int32_t kSinkRetries = 10;

  // The one engine; the factories hand it to the upper renderer.
  static CSndLEngine& Get();

  // The defaults of the platform settings: the active window, refill buffers 4, 48 kHz.
  static void GetDefaultPlatformInitSettings(SndPlatformInitSettings& settings);
  // Null stores the defaults; a refill count below 2 becomes 4; the values in force are
  // copied back into `settings`.
  static void ApplyPlatformSettings(SndPlatformInitSettings* settings);
  static const SndPlatformInitSettings& GetPlatformSettings();

  // Bit 1 SSE, bit 2 SSE2, as probed at start-up.
  static bool IsCpuFeatureSupported(uint32_t bit);

  // ---- ISndLowerEngine ------------------------------------------------------------
  SNDRESULT Init(const SndPlatformInitSettings& settings) override;
  void StopAllVoices() override;
  void Term() override;
  ISndPipeline* GetPipeline() override;
  uint32_t GetSpeakerConfiguration() override;
  SNDRESULT AddCommand(SndVoiceCommand command, CSndPlaybackInstance& instance) override;
  SNDRESULT AddStopCommand(CSndPlaybackInstance& instance) override;
  void RemoveCommands(CSndPlaybackInstance& instance) override;
  bool ReserveCommands(CSndPlaybackInstance& instance) override;
  void ReleaseReservation(CSndPlaybackInstance& instance) override;
  void IncrementStartBatch() override { ++m_batch; }
  bool VoiceUsesBank(const CSndPlaybackInstance& instance, const ISndBankUsage& bank) override;
  void RemoveBusFxUsingBank(const ISndBankUsage& bank) override;

  // ---- ISndPipeline: the lower engine's part ----------------------------------------
  uint32_t GetNumBuffersToRender() override;
  void StartOutput() override;
  void Perform() override;
  uint32_t GetRefillTimeMs() override;
  void ProcessCommands() override {}
  void RenderMotionDevices() override;
  void SetPlayerListener(uint8_t player, uint8_t listener) override;
  void AddPlayerDevice(uint8_t player, uint16_t companyID, uint16_t deviceID, void* deviceParams) override;
  void RemovePlayerDevice(uint8_t player, uint16_t companyID, uint16_t deviceID) override;
  void SetPlayerVolume(uint8_t player, float volume) override;

  // ---- what tests and the benchmark look at ----------------------------------------
  CSndSink* GetSink() const { return m_pSink; }
  int32_t GetSinkRetries() const { return m_sinkRetries; }
  uint32_t GetNumCommands() const { return m_numCommands; }
  uint32_t GetNumWaitingVoices() const { return m_numWaiting; }
  uint32_t GetNumPlayingVoices() const { return m_numPlaying; }
  uint32_t GetBatch() const { return m_batch; }
  uint32_t GetLastStarvationFrame() const { return m_lastStarvation; }
  bool HasNotedStarvation() const { return m_starvationNoted; }
  uint32_t GetOutputRate() const { return m_rate; }
  // Null until a motion device is first added.
  CSndFeedbackDeviceMgr* GetFeedbackDeviceMgr() const { return m_pFeedback; }
  // Every insert effect of a voice, waiting or playing, made from that effect object,
  // with the game object its voice plays for.
  void ForEachVoiceEffectOfFx(const CSndFxBase& effect, SndFxInstanceCallback callback, void* cookie) const;
  // SND_InvalidParameter for a player of 4 or more.
  SNDRESULT AddMotionDevice(uint8_t player, uint16_t companyID, uint16_t deviceID, uint32_t settingsWord);

  // ---- the buses --------------------------------------------------------------------
  // The master bus of the output's layout, the output buffer, the hooks installed.
  // SND_InsufficientMemory when a buffer cannot be had.
  static SNDRESULT InitBuses(uint32_t outputChannelMask);
  // Every bus destroyed, the hooks removed.
  static void TermBuses();

  // The mixing bus of a bus node (null: the master bus node, for routes without a bus
  // that mixes), made with its parents when missing; null when it cannot be made.
  static CSndMixingBus* GetMixingBus(CSndBus* busNode, bool feedback);
  // The mixing bus for a voice whose output bus is `outputBus`: that of the nearest bus
  // on its route that needs a mix of its own, else that keyed on the master bus node.
  static CSndMixingBus* GetVoiceMixingBus(CSndBus* outputBus, bool feedback);
  // A bus made here starts at the volume, LFE and bypass of every effect of `host`, the
  // bus that hosts the sends and passes its later changes on to it.
  static CSndEnvironmentalBus* GetEnvironmentalBus(SndUniqueID environmentID,
                                                   const CSndBusMix* host = nullptr);

  // The mix-downs of one buffer after its voices: each mixing bus from the last made to
  // the first into its parent or the master, the environmental buses after the bus
  // that hosts them (those sent nothing this buffer destroyed), then the master into
  // the output. True when the output holds valid frames.
  static bool MixDownAll();
  // The master's mix buffer cleared after the output was taken.
  static void ClearMaster();
  // Mixing buses idle in this buffer are destroyed, from the last to the first.
  static void DestroyIdleBuses();

  // ---- operations by bus ID (every mixing bus of that node) --------------------------
  static void SetBusVolume(SndUniqueID busID, float db);
  static void AddBusVolume(SndUniqueID busID, float deltaDb);
  static void SetBusLFE(SndUniqueID busID, float db);
  static void AddBusLFE(SndUniqueID busID, float deltaDb);
  static void BypassBusFX(SndUniqueID busID, uint32_t bits, uint32_t mask);
  static void SetBusFX(SndUniqueID busID, uint32_t slot);
  static void SetMasterBusVolume(float db);
  static void AddMasterBusVolume(float deltaDb);
  static void SetMasterBusLFE(float db);
  static void AddMasterBusLFE(float deltaDb);
  static void BypassMasterBusFX(uint32_t bits, uint32_t mask);
  static void SetMasterBusFX(uint32_t slot);
  // Slot 0 of the environment's bus.
  static void BypassEnvironment(SndUniqueID environmentID, bool bypass);
  // Every running instance of the effect: on the master, on the mixing and environmental
  // buses, then on the voices through the walk the voices' owner set.
  static void ForEachEffectOfFx(CSndFxBase* effect, SndFxInstanceCallback callback, void* cookie);
  // The walk over the voices' insert effects (null: none); cleared by TermBuses.
  static void SetVoiceEffectWalk(SndFxInstanceWalk walk);
  // A bank goes: every bus whose effects hold media of it has its four effects
  // released; the master's load again at its next mix. Environmental buses alike, so
  // that no effect reads media of an unloaded bank.
  static void ReleaseFxOfBank(const CSndUsageSlot* bank);

  static uint32_t GetNumMixingBuses();
  static CSndMixingBus* GetMixingBusAt(uint32_t index);
  static uint32_t GetNumEnvironmentalBuses();
  static CSndBusMix* GetMasterBus();
  static const float* GetOutput();

  struct Command;
  struct Voice;

private:
  CSndLEngine() = default;

  // The command list. `shareOf`: the instance whose reserved records the command may
  // take when neither the free list's surplus nor the pool has one.
  Command* NewCommand(CSndPlaybackInstance* shareOf);
  Command* PopFree();
  void FreeCommand(Command* command);
  // A command that found no record waits on its instance, merged with what waits there
  // already so that a few bits hold it; the first buffer with records to spare sends it.
  void Keep(CSndPlaybackInstance& instance, SndVoiceCommand command);
  void SendKept();
  void ForgetKept(CSndPlaybackInstance& instance);
  void Unlink(Command* command, Command* previous);
  void ExecuteCommands();
  // Finds or makes the voice of a play; false when the record is to go.
  bool MakeVoice(Command& command);
  // A voice that plays an earlier item of the instance's sample-accurate chain takes the
  // instance's source as the one to go on with; false when none does.
  bool ChainToPlaying(CSndPlaybackInstance& instance);
  // A voice whose source came after its start: one whose instance keeps its place in
  // time drops from its source the frames it is late.
  void CatchUp(Voice& voice);
  // The voice joins the mixing bus of its instance's output bus; false when there is none.
  bool Place(Voice& voice);
  void RunCommand(Command& command, CSndVoiceContext& context);
  Voice* FindPlaying(const CSndPlaybackInstance& instance, bool nextSource) const;
  bool IsWaiting(const Voice& voice) const;
  void RemoveWaiting(Voice& voice);
  void RemovePlaying(Voice& voice);
  void DestroyVoice(Voice* voice);

  void RenderPass();
  void RenderVoice(Voice& voice);
  void NoteStarvation();
  void DestroySink();
  CSndSink* MakeStartedSink();

  uint32_t m_rate = 48000;
  uint32_t m_batch = 0;
  CSndSink* m_pSink = nullptr;
  int32_t m_sinkRetries = 0;
  bool m_initialised = false;

  Command* m_pHead = nullptr;
  Command* m_pTail = nullptr;
  Command* m_pFree = nullptr;
  Command* m_pBlock = nullptr;
  uint32_t m_numCommands = 0;
  uint32_t m_numFree = 0;                  // records in the free list
  uint32_t m_numReserved = 0;              // of them, those kept for the instances' plays and stops
  CSndPlaybackInstance* m_pKept = nullptr; // instances with commands waiting for a record

  Voice* m_pWaitingHead = nullptr;
  Voice* m_pWaitingTail = nullptr;
  uint32_t m_numWaiting = 0;
  Voice* m_pPlaying = nullptr; // in their mixing buses, newest last
  uint32_t m_numPlaying = 0;

  CSndFeedbackDeviceMgr* m_pFeedback = nullptr;
  // What the game set for each player: the manager the first device makes takes the
  // listeners over, and each device added gets its player's volume.
  uint8_t m_playerListeners[4] = {};
  float m_playerVolumes[4] = {};
  uint8_t m_playerVolumesSet = 0; // bit p: player p was given a volume
  uint32_t m_lastStarvation = 0;
  bool m_starvationNoted = false;
};

// The upper renderer made over the lower engine, from the sound engine's start on.
void SndInstallLowerEngine();
