#pragma once

#include <atomic>
#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/CSndKeyList.h"
#include "sound/core/engine/SndEngineTypes.h"
#include "sound/core/memory/SndPoolArray.h"

// What a switch container remembers of its last choices for one game object.
struct SndSwitchHistItem {
  uint32_t lastSwitch = 0;
  uint32_t numPlayed = 0;
};

// One registered game object: where it is, which listeners hear it, its environment
// sends and levels, and what nodes keep for it.
//
// Shared by counted references: the registry holds one while the object is registered,
// and every pending action, dynamic sequence or playing sound bound to it one more, so
// that sounds keep their last position after the game unregisters the object. All of it
// is used under the engine's main lock; it has no lock of its own.
class CSndRegisteredObj {
public:
  static constexpr uint32_t kMaxEnvironmentValues = 4;
  // The listener field of the position mode keeps 5 bits: -1, "no listener", reads 31.
  static constexpr uint8_t kPositionModeAtCreation = 0xF8;

  explicit CSndRegisteredObj(SndGameObjectID gameObjID) : m_gameObjID(gameObjID) {}
  ~CSndRegisteredObj();
  CSndRegisteredObj(const CSndRegisteredObj&) = delete;
  CSndRegisteredObj& operator=(const CSndRegisteredObj&) = delete;

  uint32_t AddRef() { return m_refCount.fetch_add(1) + 1; }
  // The last release destroys the object into the default pool.
  uint32_t Release();

  SndGameObjectID GetGameObjectID() const { return m_gameObjID; }

  // Records a node that keeps per-object data for this object, so that it is told to
  // forget the object when the object goes away. SND_Fail when the list cannot be made
  // or grow.
  [[nodiscard]] SNDRESULT SetNodeAsModified(SndUniqueID nodeID);
  const CSndKeyList* GetModifiedNodes() const { return m_pModifiedNodes; }

  // Replaces every position, heard through no listener in particular (index -1) or held
  // in front of one. SND_InvalidParameter (nothing changed) for an index of no listener
  // or a position of no finite number; SND_InsufficientMemory (the old positions kept)
  // when the pool has no room.
  [[nodiscard]] SNDRESULT SetPosition(const SndSoundPosition* positions, uint16_t count,
                                      MultiPositionType type, int32_t listenerIndex);
  const SndSoundPosition* GetPositions() const { return m_pPositions; }
  uint16_t GetNumPositions() const { return m_numPositions; }
  // Bits 0-2 the MultiPositionType, bits 3-7 the listener index.
  uint8_t GetPositionMode() const { return m_positionMode; }
  MultiPositionType GetMultiPositionType() const;
  // -1 when the position is bound to no listener.
  int32_t GetListenerIndex() const;

  void SetActiveListeners(uint32_t mask) { m_activeListeners = static_cast<uint8_t>(mask); }
  uint8_t GetActiveListeners() const { return m_activeListeners; }

  // Keeps the entries with an environment and a finite level, in order, and empties
  // the slots after them.
  void SetEnvironmentValues(const SndEnvironmentValue* values, uint32_t count);
  const SndEnvironmentValue* GetEnvironmentValues() const { return m_environments; }

  // A level that is no finite number changes nothing.
  void SetDryLevel(float level);
  float GetDryLevel() const { return m_dryLevel; }
  void SetAttenuationScalingFactor(float factor) { m_scalingFactor = factor; }
  float GetAttenuationScalingFactor() const { return m_scalingFactor; }

  // Levels from 0 to 1 kept as 0 to 255, truncated. The listener must be below 8.
  void SetObstructionOcclusion(uint32_t listener, float obstruction, float occlusion);
  uint8_t GetObstruction(uint32_t listener) const { return m_obstruction[listener]; }
  uint8_t GetOcclusion(uint32_t listener) const { return m_occlusion[listener]; }

  // Two zero values when the container kept nothing for this object.
  SndSwitchHistItem GetSwitchHistory(SndUniqueID containerID) const;
  // SND_InsufficientMemory when the history cannot grow.
  [[nodiscard]] SNDRESULT SetSwitchHistory(SndUniqueID containerID, const SndSwitchHistItem& item);
  void ClearSwitchHistory(SndUniqueID containerID);

  // A level as a byte: the range is clamped first, so that a level past either end
  // does not wrap around.
  static uint8_t LevelToByte(float level);

private:
  struct SwitchHistEntry {
    SndUniqueID containerID;
    SndSwitchHistItem item;
  };
  static constexpr uint32_t kSwitchHistGrowBy = 5;

  CSndKeyList* m_pModifiedNodes = nullptr;
  SndSoundPosition* m_pPositions = nullptr;
  uint16_t m_numPositions = 0;
  uint16_t m_positionCapacity = 0;
  uint8_t m_activeListeners = 1; // listener 0
  uint8_t m_positionMode = kPositionModeAtCreation;
  SndEnvironmentValue m_environments[kMaxEnvironmentValues] = {};
  SndPoolArray<SwitchHistEntry> m_switchHist;
  uint8_t m_obstruction[kSndMaxListeners] = {};
  uint8_t m_occlusion[kSndMaxListeners] = {};
  float m_dryLevel = 1.0f;
  float m_scalingFactor = 1.0f;
  const SndGameObjectID m_gameObjID;
  // The registry's at first. Counted without a lock: a holder may let go on any thread
  // (the last release itself runs under the main lock, as everything else here).
  std::atomic<uint32_t> m_refCount{1};
};

// Drops what the game-sync managers keep for a record that goes away: game-parameter
// values, switches and targeted subscriptions are keyed by its address, and none may
// outlive it. Defined beside the game-parameter manager (core/syncs), which builds on
// this folder and so is reached through this declaration rather than included here.
void SndForgetGameObjectSyncs(CSndRegisteredObj* gameObj);
