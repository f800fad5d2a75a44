#pragma once
// A sound (bank item type 2): the leaf of the hierarchy that plays. It holds one source
// (bank media, a streamed file, or a source plug-in) and asks the upper renderer for an
// instance when played; actions on what plays reach its instances through the upper
// renderer, seeks straight.

#include <cstdint>

#include "sound/hierarchy/nodes/CSndSoundBase.h"
#include "sound/hierarchy/sources/CSndSource.h"

class CSndSound final : public CSndSoundBase {
public:
  static constexpr uint32_t kCategory = 3;

  // A new sound without a source, in the node table with one reference; null when the
  // pool has no room.
  [[nodiscard]] static CSndSound* Create(SndUniqueID id);
  explicit CSndSound(SndUniqueID id) : CSndSoundBase(id) {}

  uint32_t GetCategory() const override { return kCategory; }

  // The item body, the ID first: the source record (set before anything else is read),
  // the node-base record and, unless `partialLoad`, the loop count and its modifier
  // range. The source record's failure (2 for a source or stream type it does not
  // know), the node-base record's, or SND_Fail for loop fields cut short.
  SNDRESULT ReadFromBank(const uint8_t* data, uint32_t size, bool partialLoad, bool feedback);

  SNDRESULT Play(SndPlaybackParams& params) override;
  // Only while something plays: stop, pause and resume through the upper renderer, play
  // to end, seek. A global request first pauses or resumes the node's transitions.
  SNDRESULT ExecuteAction(const SndNodeActionParams& params) override;
  void ExecuteActionExcept(const SndNodeActionExceptParams& params) override;
  SNDRESULT PrepareData() override { return m_source.PrepareData(); }
  void UnPrepareData() override { m_source.UnPrepareData(); }

  CSndSource& GetSource() { return m_source; }
  const CSndSource& GetSource() const { return m_source; }

  // Made by the engine to play a source plug-in by its IDs, not read from a bank.
  void MarkMadeForSourcePlugin() { m_bMadeForSourcePlugin = true; }
  bool IsMadeForSourcePlugin() const { return m_bMadeForSourcePlugin; }

private:
  // Every instance of the game object (any when null) and playing ID (any when 0): a
  // time below 0 seeks to the start; a fraction is held to [0, 1], one that is not a
  // number seeks to the start.
  void Seek(CSndRegisteredObj* gameObj, SndPlayingID playingID, int32_t ms, float fraction, uint32_t flags);

  CSndSource m_source;
  bool m_bMadeForSourcePlugin = false;
};

// The bank reader's reader of item type 2. Kept apart from the hierarchy's other
// readers, which tests combine with test sounds of their own.
struct SndSoundItemReader {
  static void Register();
  static void Unregister();
};
