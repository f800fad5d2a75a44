#pragma once
// The meeting point of the sound hierarchy and the voice pipeline: it admits plays
// (memory threshold, instance limits), makes their playback instances, keeps every live
// instance in its active list (oldest first), and carries out what the lower engine
// reports about voices after each buffer. Audio thread only, under the main lock, but
// for Init and Term.

#include <cstdint>

#include "sound/core/engine/ISndPipeline.h"
#include "sound/core/engine/ISndUpperRenderer.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/pipeline/CSndPlaybackInstance.h"

class ISndBankUsage;
class ISndLowerEngine;

// What the lower engine reports about a voice.
enum class SndInstanceCommand : uint32_t {
  Paused = 1,
  Resumed = 2,
  Started = 3,   // value: the estimated duration in ms
  Destroyed = 4, // reason 1: the voice could not be made or failed
};

// The monitoring codes of a refused play, first play / later play.
inline constexpr uint32_t kSndNotifyInstanceFailed = 30;
inline constexpr uint32_t kSndNotifyLimitRefused = 32;
inline constexpr uint32_t kSndNotifyMemoryRefused = 33;

class CSndUpperRenderer final : public ISndUpperRenderer, public ISndPipeline {
public:
  static constexpr uint32_t kPreallocatedCommands = 64;
  // Each instance keeps two command items of its own, for its start and its end, so
  // that what ends a voice can always be queued without processing the list inside the
  // lower engine's render.
  static constexpr uint8_t kCommandsPerInstance = 2;

  // Over the lower engine it drives; becomes the current one.
  explicit CSndUpperRenderer(ISndLowerEngine& lowerEngine);
  ~CSndUpperRenderer();
  CSndUpperRenderer(const CSndUpperRenderer&) = delete;
  CSndUpperRenderer& operator=(const CSndUpperRenderer&) = delete;

  // The renderer the playback instances report to; null while none exists.
  static CSndUpperRenderer* Current() { return s_pCurrent; }

  // ---- ISndUpperRenderer -------------------------------------------------------------

  // Empties the active list, makes the command list (SND_InsufficientMemory) and starts
  // the lower engine: its result.
  SNDRESULT Init(const SndInitSettings& settings, const SndPlatformInitSettings& platformSettings) override;
  void TermFeedbackDevices() override {}
  void TermLowerEngine() override;
  // Ends the lower engine, destroys every instance left and the command list.
  void Term() override;
  ISndPipeline* GetPipeline() override { return this; }
  uint32_t GetSpeakerConfiguration() override;

  bool KillLowestPriorityPlaybackInstance(float priority, CSndRegisteredObj* gameObj, SndUniqueID scopeNodeID,
                                          bool newerWinsOnTie, CSndParameterNodeBase*& killedNode) override;
  CSndPlaybackInstance* NewPlaybackInstance(CSndPlaybackInstanceAware& creator, CSndSource* source,
                                            SndPlaybackParams& params,
                                            const SndPriorityRecord& priority) override;
  CSndParameterNodeBase* GetPlayingNode() const override { return m_pPlayingNode; }
  SNDRESULT Play(CSndParameterNodeBase& node, CSndSource* source, SndPlaybackParams& params) override;
  void StopPlaybackInstances(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, uint32_t transitionMs,
                             uint32_t curve, SndPlayingID playingID) override;
  void PausePlaybackInstances(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, uint32_t transitionMs,
                              uint32_t curve, SndPlayingID playingID) override;
  void ResumePlaybackInstances(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, uint32_t transitionMs,
                               uint32_t curve, SndPlayingID playingID, bool masterResume) override;

  // ---- ISndPipeline: all but the notifications go through to the lower engine's -----

  uint32_t GetNumBuffersToRender() override;
  void StartOutput() override;
  void Perform() override;
  void IncrementStartBatch() override;
  uint32_t GetRefillTimeMs() override;
  // Handles what the voices reported, first to last.
  void ProcessCommands() override;
  void RenderMotionDevices() override;
  // Every instance that holds the bank or whose voice reads it stops at once; then the
  // buses drop the bank's effects.
  void StopAllPlaybackInstancesUsingBank(ISndBankUsage& bank) override;
  void SetPlayerListener(uint8_t player, uint8_t listener) override;
  void AddPlayerDevice(uint8_t player, uint16_t companyID, uint16_t deviceID, void* deviceParams) override;
  void RemovePlayerDevice(uint8_t player, uint16_t companyID, uint16_t deviceID) override;
  void SetPlayerVolume(uint8_t player, float volume) override;

  // ---- its own -------------------------------------------------------------------------

  // The node's priority for the game object, the distance offset applied; `maxDistance`
  // receives the node's reach (0 without an attenuation).
  static SndPriorityRecord ComputePriority(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj,
                                           float& maxDistance);
  // True when both pools are within their thresholds, or when an instance of lower
  // priority was killed to make room.
  bool ValidateMemoryLimit(float priority);
  // The pools' usage thresholds (1.0: no check), as Init takes them.
  void ApplyThresholds(const SndInitSettings& settings, const SndPlatformInitSettings& platformSettings) {
    m_defaultPoolThreshold = settings.defaultMemoryThreshold;
    m_lowerPoolThreshold = platformSettings.lEngineDefaultPoolRatioThreshold;
  }
  // The distance from the game object's nearest position (the origin without one) to
  // the nearest listener it is heard by, over that listener's scaling factor: 0 when it
  // is bound to one, 1e10 when no listener hears it.
  static float DistanceToListeners(const CSndRegisteredObj* gameObj);
  void AddToActivePlaybackInstances(CSndPlaybackInstance& instance);
  // Sets aside the items an admitted instance will need; false when the pool has none.
  // Whoever makes an instance outside Play reserves them before its Init, and gives
  // them back when the instance is destroyed without joining the active list.
  bool ReserveCommands(CSndPlaybackInstance& instance);
  void ReleaseReservation(CSndPlaybackInstance& instance);
  // Queued for the next ProcessCommands; never processes the list itself.
  void AddCommand(CSndPlaybackInstance& instance, SndInstanceCommand code, uint32_t reason, float value);
  // The instances whose positioning is the game's drop their motion parameters.
  void ResetMotionParameters();

  CSndPlaybackInstance* GetFirstActive() const { return m_pHead; }
  CSndPlaybackInstance* GetLastActive() const { return m_pTail; }
  uint32_t GetNumActive() const { return m_numActive; }
  uint32_t GetNumQueuedCommands() const { return m_numQueued; }
  // Command items ready to be taken, and those kept for the instances.
  uint32_t GetNumFreeCommands() const { return m_numFree; }
  uint32_t GetNumReservedCommands() const { return m_numReserved; }
  // Commands that found no item (only pauses and resumes, which carry nothing), or that
  // came while the list did not exist.
  uint32_t GetNumDroppedCommands() const { return m_numDropped; }

private:
  struct Command {
    CSndPlaybackInstance* pInstance;
    SndInstanceCommand code;
    uint32_t reason;
    float value;
    Command* pNext;
  };

  void Kill(CSndPlaybackInstance& instance, bool global);
  void Unlink(CSndPlaybackInstance& instance);
  void DestroyInstance(CSndPlaybackInstance& instance);
  // Frees the instance's memory after its Term.
  static void FreeInstance(CSndPlaybackInstance& instance);
  Command* AllocCommand();
  void FreeCommand(Command* command);
  static void PostNotification(uint32_t code, const SndPlaybackParams& params);
  template <class Apply>
  void ForMatching(CSndParameterNodeBase& node, CSndRegisteredObj* gameObj, SndPlayingID playingID,
                   Apply apply);

  static inline CSndUpperRenderer* s_pCurrent = nullptr;

  ISndLowerEngine& m_lowerEngine;
  CSndPlaybackInstance* m_pHead = nullptr;
  CSndPlaybackInstance* m_pTail = nullptr;
  uint32_t m_numActive = 0;
  // The command list: queued items, the free chain and the preallocated block.
  Command* m_pQueueHead = nullptr;
  Command* m_pQueueTail = nullptr;
  Command* m_pFree = nullptr;
  Command* m_pBlock = nullptr;
  uint32_t m_numQueued = 0;
  uint32_t m_numFree = 0;
  uint32_t m_numReserved = 0;
  uint32_t m_numDropped = 0;
  bool m_commandsReady = false;
  float m_defaultPoolThreshold = 1.0f;
  float m_lowerPoolThreshold = 1.0f;
  // The node a Play makes an instance of, for the creator's CreatePlaybackInstance.
  CSndParameterNodeBase* m_pPlayingNode = nullptr;
};
