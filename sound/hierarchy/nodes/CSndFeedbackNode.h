#pragma once
// A motion node (bank item type 17): one source per motion device, each played on its
// device when that device is active.

#include <cstdint>

#include "sound/core/engine/SndKeyArray.h"
#include "sound/hierarchy/nodes/CSndSoundBase.h"
#include "sound/hierarchy/sources/CSndSource.h"

// A source with the device it is meant for and the volume offset it plays at.
struct SndFeedbackSource {
  CSndSource source;
  uint16_t companyID = 0;
  uint16_t deviceID = 0;
  float volumeOffset = 0.0f; // dB
};

class CSndFeedbackNode final : public CSndSoundBase {
public:
  // A new node without sources, in the node table with one reference; null when the
  // pool has no room.
  [[nodiscard]] static CSndFeedbackNode* Create(SndUniqueID id);
  explicit CSndFeedbackNode(SndUniqueID id) : CSndSoundBase(id) {}
  // Destroys every source.
  ~CSndFeedbackNode() override;

  uint32_t GetTypeCode() const override { return 10; }
  uint32_t GetCategory() const override { return 11; }

  // The item body, the ID first: the sources (a count, then per source its device, its
  // volume offset and its record), then, unless `partialLoad`, the node-base record and
  // the loop count with its range. A source ID met again keeps its first source but
  // takes the new offset. SND_Fail for a count the item cannot hold or a source that
  // cannot be kept; the source record's failure for a record that is not whole; the
  // node-base record's.
  SNDRESULT ReadFromBank(const uint8_t* data, uint32_t size, bool partialLoad, bool feedback);

  // Nothing (SND_Success) when the key has a source; SND_Fail when it cannot be kept.
  SNDRESULT AddSource(SndUniqueID key, uint32_t codecID, SndUniqueID sourceID, uint32_t fileID,
                      uint32_t offset, uint32_t size, uint32_t flags, uint16_t companyID, uint16_t deviceID);
  SNDRESULT AddSourcePlugin(SndUniqueID sourceID, uint16_t companyID, uint16_t deviceID);
  // The instances playing that source hear the change; nothing for an unknown source.
  void SetSourceVolumeOffset(SndUniqueID sourceID, float offset);
  // 0.0 for a source the node does not hold.
  float GetSourceVolumeOffset(const CSndSource* source) const;
  // Whether any of its sources is set (then the node is complete).
  bool HasSource() const;
  uint32_t GetNumSources() const { return m_sources.Count(); }
  // Null for an unknown key.
  const SndFeedbackSource* GetSource(SndUniqueID sourceID) const;

  // Every source is tried: the last failure, else SND_Success.
  SNDRESULT PrepareData() override;
  void UnPrepareData() override;

  // A node without a motion bus, of its own or above it, first joins the master motion
  // bus, so that its limits, ducking and volume reach it; then the node's count.
  bool IncrementPlayCount(float priority, CSndRegisteredObj* gameObj, uint32_t routes, uint32_t& freed,
                          bool counted) override;

  // The gathering of the parameter node, never waiting for a bus of its own.
  SNDRESULT GetAudioParameters(SndAudioParams& params, uint32_t mask, CSndRegisteredObj* gameObj,
                               CSndMuteMap* muteMap, SndAudioParams* ranges, bool busPending) override;

  // Marks the request a motion play and turns its frame offset into frames of the
  // motion rate; then each source whose device is active plays through the upper
  // renderer. Always SND_Success.
  SNDRESULT Play(SndPlaybackParams& params) override;
  SNDRESULT ExecuteAction(const SndNodeActionParams& params) override;
  void ExecuteActionExcept(const SndNodeActionExceptParams& params) override;

private:
  SndFeedbackSource* NewSource(SndUniqueID key, uint16_t companyID, uint16_t deviceID);

  SndKeyArray<SndUniqueID, SndFeedbackSource*, 8> m_sources;
};
