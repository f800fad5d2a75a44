#pragma once

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/CSndIndexItem.h"

// The kinds of indexed objects, one table each, in the index's order.
enum class SndIndexTable : uint32_t {
  AudioNodes = 0, // sounds, containers, actor-mixers, buses, music and motion nodes
  States,
  Events,
  Actions,
  Layers,
  Attenuations,
  DynamicSequences,
  DialogueEvents,
  FxShareSets,
  FxCustoms,
};
inline constexpr uint32_t kSndNumIndexTables = 10;

// IDs the engine gives the objects it makes for itself (the sound and effect of a
// source plug-in), apart from every ID a bank can hold.
inline constexpr SndUniqueID kSndEngineMadeIdBit = 0x80000000;

// Every object that banks create or the engine makes, found by kind and ID.
class CSndIndex {
public:
  CSndIndex() = default;
  CSndIndex(const CSndIndex&) = delete;
  CSndIndex& operator=(const CSndIndex&) = delete;

  // Empties every table. Always succeeds.
  SNDRESULT Init();

  // Gives back the reference of every object the engine made for itself: first the
  // audio nodes, then the custom effects. Objects still referenced elsewhere stay.
  void Term();

  CSndIndexItem& GetTable(SndIndexTable table) { return m_tables[static_cast<uint32_t>(table)]; }

private:
  void ReleaseEngineMadeObjects(CSndIndexItem& table);

  CSndIndexItem m_tables[kSndNumIndexTables];
};

// The engine's one index; null while the engine is down.
extern CSndIndex* g_pIndex;

// The object of that table with that ID, with a reference for the caller; null when it
// is absent or the engine is down.
inline CSndIndexable* SndIndexLookUp(SndIndexTable table, SndUniqueID id) {
  return g_pIndex != nullptr ? g_pIndex->GetTable(table).GetPtrAndAddRef(id) : nullptr;
}
