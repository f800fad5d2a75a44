#pragma once

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/CSndKeyList.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/SndEngineTypes.h"

// The registry of game objects: the game's IDs mapped to their records.
//
// Changes arrive as queued messages and run on the audio thread under the engine's main
// lock, as do the readers (hierarchy, voice pipeline, game-parameter manager); the
// registry has no lock of its own. Game object 0 exists from Init to Term.
class CSndRegistryMgr {
  struct Entry {
    Entry* pNext;
    SndGameObjectID gameObjID;
    CSndRegisteredObj* pObj;
  };

public:
  static constexpr uint32_t kNumBuckets = 193;
  static constexpr uint32_t kModifiedNodesAtInit = 8;

  // Walks every registered object; the order means nothing. Registering or unregistering
  // during the walk is not allowed.
  class CSndHashListIterator {
  public:
    CSndRegisteredObj* Get() const { return m_pEntry->pObj; }
    SndGameObjectID GetGameObjectID() const { return m_pEntry->gameObjID; }
    bool End() const { return m_pEntry == nullptr; }
    void Next();

  private:
    friend class CSndRegistryMgr;
    explicit CSndHashListIterator(const CSndRegistryMgr& registry);
    void SkipEmptyBuckets();

    const CSndRegistryMgr& m_registry;
    uint32_t m_bucket = 0;
    const Entry* m_pEntry = nullptr;
  };

  CSndRegistryMgr() = default;
  ~CSndRegistryMgr() { Term(); }
  CSndRegistryMgr(const CSndRegistryMgr&) = delete;
  CSndRegistryMgr& operator=(const CSndRegistryMgr&) = delete;

  // Registers game object 0 at the origin. SND_InsufficientMemory when the pool has no
  // room for it.
  [[nodiscard]] SNDRESULT Init();
  // Unregisters every object, game object 0 too.
  void Term();

  // An ID already registered keeps its record. SND_InsufficientMemory when the record
  // cannot be made; the object then stays unregistered.
  [[nodiscard]] SNDRESULT RegisterObject(SndGameObjectID gameObjID);
  // The record lives on while others still hold it. SND_Fail when the ID is not
  // registered.
  SNDRESULT UnregisterObject(SndGameObjectID gameObjID);
  // Every object but game object 0.
  void UnregisterAll();

  // The record with a reference added for the caller, or null.
  [[nodiscard]] CSndRegisteredObj* GetObjAndAddref(SndGameObjectID gameObjID);

  // Each returns SND_Fail when the object is not registered.
  [[nodiscard]] SNDRESULT SetPosition(SndGameObjectID gameObjID, const SndSoundPosition* positions,
                                      uint16_t count, MultiPositionType type, int32_t listenerIndex);
  // Also SND_Fail for game object 0, which is heard by listener 0 only.
  [[nodiscard]] SNDRESULT SetActiveListeners(SndGameObjectID gameObjID, uint32_t listenerMask);
  // Also SND_Fail for more than four entries.
  [[nodiscard]] SNDRESULT SetGameObjectEnvironmentsValues(SndGameObjectID gameObjID,
                                                          const SndEnvironmentValue* values, uint32_t count);
  [[nodiscard]] SNDRESULT SetDryLevel(SndGameObjectID gameObjID, float level);
  [[nodiscard]] SNDRESULT SetAttenuationScalingFactor(SndGameObjectID gameObjID, float factor);
  // Also SND_Fail for a listener of 8 or more.
  [[nodiscard]] SNDRESULT SetObstructionOcclusion(SndGameObjectID gameObjID, uint32_t listener,
                                                  float obstruction, float occlusion);

  // Switch containers' memory per game object. A null object has none: zeros, and
  // SND_Fail to a set. Clearing with a null object clears the container's history on
  // every object.
  SndSwitchHistItem GetSwitchHistory(const CSndRegisteredObj* gameObj, SndUniqueID containerID) const;
  [[nodiscard]] SNDRESULT SetSwitchHistory(CSndRegisteredObj* gameObj, SndUniqueID containerID,
                                           const SndSwitchHistItem& item);
  void ClearSwitchHistory(SndUniqueID containerID, CSndRegisteredObj* gameObj);

  // The nodes that keep values for some game object, walked by actions on every object.
  CSndKeyList& GetModifiedNodeList() { return m_modifiedNodes; }

  CSndHashListIterator ObjectTableBegin() const { return CSndHashListIterator(*this); }
  uint32_t GetNumObjects() const { return m_count; }

private:
  static uint32_t BucketOf(SndGameObjectID id) { return id % kNumBuckets; }
  CSndRegisteredObj* Find(SndGameObjectID gameObjID) const;
  // Unlinks and frees every entry for which `drop` holds, giving back the registry's reference.
  template <class Pred> void UnregisterWhere(Pred drop);

  SndMemPoolId m_poolId = kSndInvalidPoolId;
  uint32_t m_count = 0;
  Entry* m_buckets[kNumBuckets] = {};
  CSndKeyList m_modifiedNodes;
};

// The engine's one registry; null while the engine is down.
extern CSndRegistryMgr* g_pRegistryMgr;
