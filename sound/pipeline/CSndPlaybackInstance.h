#pragma once
// A playing sound's link between its node and its voice. The core pushes game-parameter
// changes of its positioning curves to it; nodes list their instances through it and
// hand them the changes of what they gather.

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndParameterNodeBase;
class CSndRegisteredObj;
class CSndSource;

class CSndPlaybackInstance {
public:
  // `value` points to an f32 of `size` 4. Always SND_Success.
  virtual SNDRESULT SetPositioningRTPC(uint32_t paramID, const float* value, uint32_t size) = 0;

  // The game object the instance plays for (null for none).
  virtual CSndRegisteredObj* GetGameObj() const = 0;
  // The post it plays for.
  virtual SndPlayingID GetPlayingID() const = 0;
  // What it plays (null for none).
  virtual const CSndSource* GetSource() const = 0;
  // A change of one property gathered up the hierarchy: a delta for volume (0), LFE (1),
  // pitch (2), low-pass (3) and the motion properties (29 to 31), the new value for the
  // priority (8). `motionOnly` marks a change that concerns motion voices alone.
  virtual void ApplyParamDelta(uint32_t property, bool motionOnly, float delta) = 0;
  // A positioning value of a game parameter.
  virtual void SetParam(uint32_t paramID, float value) = 0;
  // The insert effects take `bits` where `mask` says (bit 4: all of them).
  virtual void SetEffectBypass(uint32_t bits, uint32_t mask) = 0;
  // The voice rebuilds the effect of one slot.
  virtual void UpdateFx(uint32_t slot) = 0;
  // The next buffer gathers the parameters afresh.
  virtual void InvalidateParams() = 0;
  // The volume ratio that `key` (a node muting what plays below it) imposes; a ratio of
  // 1.0 takes the key's entry away. SND_Fail when the map cannot grow.
  virtual SNDRESULT SetMuteMapEntry(float ratio, const void* key) = 0;
  // Stops looping and plays to the end of the current item; a continuous playback
  // stops going on unless its next item lies outside `target` (null: everything).
  virtual void PlayToEnd(CSndParameterNodeBase* target) = 0;

  // The next instance of the same node; the node's list is linked through its instances.
  CSndPlaybackInstance* m_pNextInNode = nullptr;

protected:
  ~CSndPlaybackInstance() = default;
};
