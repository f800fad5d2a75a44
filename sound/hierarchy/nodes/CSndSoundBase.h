#pragma once
// What the nodes that play media share (sounds, music tracks, motion nodes): a loop
// count, and notifications that go to each instance playing the node.

#include <cstdint>

#include "sound/hierarchy/nodes/CSndParameterNode.h"

class CSndSoundBase : public CSndParameterNode {
public:
  uint32_t GetTypeCode() const override { return 4; }

  // The base count plus a random modifier from the node's range (0: endless).
  int16_t GetLoopCount() const;
  void SetBaseLoopCount(int16_t count) { m_baseLoopCount = count; }
  int16_t GetBaseLoopCount() const { return m_baseLoopCount; }

  // Each reaches the instances of the notification's game object (every one when none
  // is named) but those of the excepted objects.
  void NotifyParams(const SndParamNotification& notification) override;
  void MuteNotification(float ratio, CSndRegisteredObj* gameObj, const void* muteKey) override;
  void MuteNotificationAll(float ratio, const void* muteKey) override;
  void PositioningChangeNotification(float value, uint32_t paramID, CSndRegisteredObj* gameObj,
                                     const SndGameObjList* except) override;
  void ForAllPlaybackInstances(SndInstanceCallback callback, CSndRegisteredObj* gameObj,
                               void* argument) override;
  void RecalcNotification() override;
  void NotifyBypass(uint32_t bits, uint32_t mask, CSndRegisteredObj* gameObj,
                    const SndGameObjList* except) override;
  void UpdateFx(uint32_t slot) override;

  // Every instance of the game object (any when null) and of the playing ID (any when
  // 0) plays to its end, breaking out toward the target. SND_Fail when the target is not
  // loaded.
  SNDRESULT Break(CSndRegisteredObj* gameObj, SndUniqueID targetID, SndPlayingID playingID) override;
  void PlayToEnd(CSndRegisteredObj* gameObj, SndUniqueID nodeID, SndPlayingID playingID) override;

protected:
  using CSndParameterNode::CSndParameterNode;

  // What closes the bank item of a node that plays media: the node-base record, then the
  // loop count and the range of its random modifier (none on a partial load).
  SNDRESULT ReadNodeBaseAndLoops(plat::ByteReader& reader, bool partialLoad, bool feedback);

  // Calls `apply` for every instance the filter concerns; an instance may leave the
  // node's list while it is told.
  template <class Apply> void ForEachInstance(const SndParamNotification& filter, Apply apply);

private:
  int16_t m_baseLoopCount = 1;
};
