#pragma once
// The lower engine: the output sink (with its fall-back to the silent sink and the
// retries of the device), the command list the playback instances fill, the voices that
// wait for their source and those playing in their mixing buses, and the render of one
// buffer. The buses themselves are CSndLEngine's (sound/pipeline/mixing).
//
// One engine per process, reached through g_pLowerEngine once Init ran. Everything runs
// under the engine's main lock: Init and Term inside the sound engine's start and end,
// the rest on the audio thread.

#include <cstdint>

#include "sound/core/engine/ISndPipeline.h"
#include "sound/core/engine/SndInitSettings.h"
#include "sound/hierarchy/CSndFxBase.h"
#include "sound/pipeline/instances/ISndLowerEngine.h"

class CSndFeedbackDeviceMgr;
class CSndSink;
class CSndVoiceContext;

class CSndLowerEngine final : public ISndLowerEngine, public ISndPipeline {
public:
  static constexpr uint32_t kPreallocatedCommands = 512;
  // Wakes at which a failed device is tried again, one try per wake.
  static constexpr int32_t kSinkRetries = 10;

  // The one engine; the factories hand it to the upper renderer.
  static CSndLowerEngine& Get();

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

  struct Command;
  struct Voice;

private:
  CSndLowerEngine() = default;

  // The command list.
  Command* NewCommand();
  void FreeCommand(Command* command);
  void Unlink(Command* command, Command* previous);
  void ExecuteCommands();
  // Finds or makes the voice of a play; false when the record is to go.
  bool MakeVoice(Command& command);
  // A voice that plays an earlier item of the instance's sample-accurate chain takes the
  // instance's source as the one to go on with; false when none does.
  bool ChainToPlaying(CSndPlaybackInstance& instance);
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

  Voice* m_pWaitingHead = nullptr;
  Voice* m_pWaitingTail = nullptr;
  uint32_t m_numWaiting = 0;
  Voice* m_pPlaying = nullptr; // in their mixing buses, newest last
  uint32_t m_numPlaying = 0;

  CSndFeedbackDeviceMgr* m_pFeedback = nullptr;
  uint32_t m_lastStarvation = 0;
  bool m_starvationNoted = false;
};

// The upper renderer made over the lower engine, from the sound engine's start on.
void SndInstallLowerEngine();
