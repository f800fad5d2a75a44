#pragma once
// What share sets and custom effects have in common: the plug-in they run, its
// parameter object (which each running instance clones), the bank media the plug-in
// uses under its own indexes, and the game-parameter curves that drive its parameters.
// Nodes see them from their insert-effect slots, voices and buses as they run them.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/CSndIndexable.h"
#include "sound/core/memory/SndPoolArray.h"

class CSndRegisteredObj;
struct SndRTPCGraphPoint;
namespace SND {
class ISndPluginMemAlloc;
class ISndPluginParam;
} // namespace SND

inline constexpr SndPluginID kSndNoPlugin = 0xFFFFFFFF;

class CSndFxBase;

// Called for every running instance of an effect: its parameter object, the game object
// it runs for (none on buses) and the caller's cookie.
using SndFxInstanceCallback = void (*)(SND::ISndPluginParam* params, CSndRegisteredObj* gameObj,
                                       void* cookie);
// A walk over every running instance of an effect, on buses and voices.
using SndFxInstanceWalk = void (*)(CSndFxBase* effect, SndFxInstanceCallback callback, void* cookie);
// The lower engine's walk while it runs; null before and after (nothing runs then).
inline SndFxInstanceWalk g_pSndFxInstanceWalk = nullptr;

class CSndFxBase : public CSndIndexable {
public:
  // One game-parameter curve on one plug-in parameter; the points are the entry's own.
  struct RTPCEntry {
    uint32_t rtpcID;
    uint32_t curveID;
    uint32_t paramID;
    SndRTPCGraphPoint* points;
    uint32_t numPoints;
    uint32_t scaling;
  };
  struct MediaEntry {
    uint32_t index;
    SndUniqueID mediaID;
  };

  ~CSndFxBase() override;

  // The bank media the effect's plug-in uses under its own index; 0 when it has none.
  virtual SndUniqueID GetMediaID(uint32_t index) const;
  // The key of the plug-in it runs; 0 for none.
  virtual SndPluginID GetFXID() const { return m_pluginID != kSndNoPlugin ? m_pluginID : 0; }
  // Its parameters, which each voice clones; null for none.
  virtual SND::ISndPluginParam* GetFXParam() const { return m_pParams; }
  // A running instance's clone follows the effect's curves for that game object (null:
  // global values only).
  virtual void SubscribeRTPC(SND::ISndPluginParam* clone, CSndRegisteredObj* gameObj);

  // The item body, the ID first (see the bank writer's FxItem): plug-in ID, the
  // parameter block, the media, the curves. The whole item is checked before anything
  // is made; SND_Fail for an item cut short or counting more than it holds. The
  // parameter object's Init failure is returned; a plug-in without a registered
  // parameter factory reads on without one.
  SNDRESULT ReadFromBank(const uint8_t* data, uint32_t size);
  // Installs the plug-in and its parameter object (owned), terminating the previous one.
  void SetFX(SndPluginID pluginID, SND::ISndPluginParam* params);

  uint32_t GetNumMedia() const { return m_media.Count(); }
  uint32_t GetNumRTPC() const { return m_rtpc.Count(); }
  const RTPCEntry& GetRTPC(uint32_t index) const { return m_rtpc[index]; }

  // The allocator of parameter objects: blocks of the default pool.
  static SND::ISndPluginMemAlloc* ParamAllocator();

protected:
  using CSndIndexable::CSndIndexable;

private:
  void SetMedia(uint32_t index, SndUniqueID mediaID);
  // Replaces an entry of the same parameter and curve. False when out of memory. The
  // instances running now stop following a removed entry; those started later follow
  // the new one.
  bool AddRTPC(const RTPCEntry& entry);
  void RemoveRTPC(uint32_t paramID, uint32_t curveID);

  SndPluginID m_pluginID = kSndNoPlugin;
  SND::ISndPluginParam* m_pParams = nullptr;
  SndPoolArray<MediaEntry> m_media;
  SndPoolArray<RTPCEntry> m_rtpc;
};
