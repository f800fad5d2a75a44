#pragma once
// A layer of a layer container: its children follow a cross-fade game parameter, and
// the layer applies game-parameter changes to those of its children that play.

#include <cstdint>

class CSndMuteMap;
class CSndParameterNodeBase;
class CSndRegisteredObj;
struct SndAudioParams;
struct SndGameObjList;
struct SndRTPCSubscription;

class CSndLayer {
public:
  virtual bool HasActiveChild() = 0;
  // As the nodes' SetParamComplex, relative to the subscription's current value.
  virtual void SetRTPC(SndRTPCSubscription* subscription, uint32_t paramID, uint32_t rtpcID, float value,
                       CSndRegisteredObj* gameObj, const SndGameObjList* keepOwn) = 0;
  // The cross-fade parameter moved to `value` for `gameObj` (null: globally).
  virtual void NotifyActiveChildren(CSndRegisteredObj* gameObj, float value) = 0;
  // The cross-fade parameter's value for `gameObj` (null: the global one) is gone: the
  // voices that took it take what is left, as a voice starting now would.
  virtual void ForgetCrossFade(CSndRegisteredObj* gameObj) = 0;
  // Pushes the subscription's current values to the children that play.
  virtual void RefreshActiveChildren() = 0;
  // What the layer adds to the voices of `child`, one of its associated children, while
  // their parameters are gathered: its driven parameters for the mask's bits, and its
  // cross-fade ratio into the mute map.
  virtual void GetAudioParameters(const CSndParameterNodeBase& /*child*/, SndAudioParams& /*params*/,
                                  uint32_t /*mask*/, CSndRegisteredObj* /*gameObj*/,
                                  CSndMuteMap* /*muteMap*/) {}

protected:
  ~CSndLayer() = default;
};
