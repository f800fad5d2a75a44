#pragma once
// The input of fuzz_music_items, shared by the target and its seed writer: a shape byte
// whose bits 0-1 pick the item type (10 segment, 11 track, 12 music switch container,
// 13 music random/sequence container), then the item's body. The run holds the engine
// of a bank load, a bank's usage slot and the nodes that items may name: tracks 201 and
// 202 and segments 101 and 102.

#include <cstdint>
#include <optional>
#include <span>

#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/core/banks/SndBankFormat.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/music/nodes/CSndMusicSegment.h"
#include "sound/music/nodes/CSndMusicTrack.h"
#include "sound/music/nodes/SndMusicItemReaders.h"
#include "tools/sound/SndBankTestEngine.h"

namespace quill::fuzz {

inline constexpr SndUniqueID kMusicFuzzItem = 900;

inline SndBankItemType MusicFuzzType(uint8_t shape) {
  return static_cast<SndBankItemType>(static_cast<uint8_t>(SndBankItemType::MusicSegment) + (shape & 3));
}

class MusicFuzzRun {
public:
  MusicFuzzRun() {
    if (!engine.Ok()) {
      __builtin_trap();
    }
    for (SndUniqueID id : {201u, 202u}) {
      referred[id - 201] = CSndMusicTrack::Create(id);
    }
    for (SndUniqueID id : {101u, 102u}) {
      referred[id - 99] = CSndMusicSegment::Create(id);
    }
    slot.emplace(engine.bankMgr, 77, g_DefaultPoolId);
    nodes = engine.IndexCount();
  }
  ~MusicFuzzRun() {
    slot.reset();
    for (CSndParameterNodeBase* node : referred) {
      node->Release();
    }
  }
  MusicFuzzRun(const MusicFuzzRun&) = delete;
  MusicFuzzRun& operator=(const MusicFuzzRun&) = delete;

  // Through the music engine's item reader, as a bank hands the item over.
  SNDRESULT Read(uint8_t shape, std::span<const uint8_t> body) {
    buffer.assign(kSndItemHeaderSize, 0);
    buffer[0] = static_cast<uint8_t>(MusicFuzzType(shape));
    buffer.insert(buffer.end(), body.begin(), body.end());
    return SndMusicItemReaders::ReadItem(buffer.data(), &*slot, static_cast<uint32_t>(body.size()));
  }
  // The node of the body's ID, without a reference; null when none.
  static CSndParameterNodeBase* Node(std::span<const uint8_t> body) {
    if (body.size() < 4) {
      return nullptr;
    }
    const SndUniqueID id =
        body[0] | (uint32_t{body[1]} << 8) | (uint32_t{body[2]} << 16) | (uint32_t{body[3]} << 24);
    CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(id);
    if (found != nullptr) {
      found->Release();
    }
    return static_cast<CSndParameterNodeBase*>(found);
  }
  // Lets go of what the read kept; the index and the named nodes must be as they were.
  void ReleaseAll() {
    CSndBankObjectList& objects = slot->GetObjects();
    for (uint32_t i = 0; i < objects.Count(); ++i) {
      static_cast<CSndParameterNodeBase*>(objects.Get(i))->RemoveAllChildren();
    }
    objects.ReleaseAll();
  }
  bool Holds(const CSndParameterNodeBase& node) const {
    for (const CSndParameterNodeBase* held : referred) {
      if (held == &node) {
        return true;
      }
    }
    return false;
  }
  bool Clean() {
    for (CSndParameterNodeBase* node : referred) {
      if (node->GetParentNode() != nullptr) {
        return false;
      }
    }
    return engine.IndexCount() == nodes;
  }

  tools::SndBankTestEngine engine;
  std::optional<CSndUsageSlot> slot;
  CSndParameterNodeBase* referred[4] = {};
  uint32_t nodes = 0;
  std::vector<uint8_t> buffer;
};

} // namespace quill::fuzz
