#pragma once
// A music random/sequence container (bank item type 13): its segments play in the order
// of a playlist tree, groups picking their children in sequence or at random.

#include <cstdint>

#include "sound/music/nodes/CSndMusicTransAware.h"
#include "sound/music/nodes/CSndRSNode.h"

class CSndMusicRandomSequenceContainer final : public CSndMusicTransAware {
public:
  [[nodiscard]] static CSndMusicRandomSequenceContainer* Create(SndUniqueID id);
  explicit CSndMusicRandomSequenceContainer(SndUniqueID id) : CSndMusicTransAware(id) {}
  ~CSndMusicRandomSequenceContainer() override;

  uint32_t GetCategory() const override { return kSndMusicRandomSequenceCategory; }

  // The item body, the ID first: the music-node block, the rules and the playlist
  // items, the root group first and each group followed by its children.
  SNDRESULT ReadFromBank(const uint8_t* data, uint32_t size, bool feedback);

  CSndRSSub& GetPlaylistRoot() { return m_root; }
  const CSndRSSub& GetPlaylistRoot() const { return m_root; }

protected:
  SNDRESULT CanAddChild(CSndParameterNodeBase& child) override;

private:
  CSndRSSub m_root;
};
