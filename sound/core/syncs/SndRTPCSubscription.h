#pragma once
// One subscriber's interest in one of its parameters: the curves that turn game
// parameters into that parameter's value.

#include <cstdint>

#include "sound/core/syncs/CSndConversionTable.h"

class CSndRegisteredObj;

// Who is called when a subscribed game parameter moves, and how.
enum class SndRTPCSubscriberKind : uint32_t {
  PluginParam = 0,      // SND::ISndRTPCSubscriber: SetParam
  NodeGlobalOnly = 1,   // CSndParameterNodeBase, global values only: SetParamComplex
  Node = 2,             // CSndParameterNodeBase: SetParamComplex
  Layer = 3,            // CSndLayer: SetRTPC while a child plays
  PlaybackInstance = 4, // CSndPlaybackInstance: SetPositioningRTPC
};

struct SndRTPCCurve {
  SndRTPCCurve* pNext = nullptr;
  uint32_t curveID = 0;
  uint32_t rtpcID = 0;
  CSndConversionTable table;
};

struct SndRTPCSubscription {
  // The subscriber as a pointer to the interface its kind names, made void.
  void* pSubscriber = nullptr;
  uint32_t paramID = 0;
  SndRTPCSubscription* pNext = nullptr;
  CSndRegisteredObj* pTargetObj = nullptr; // null: every game object
  SndRTPCSubscriberKind kind = SndRTPCSubscriberKind::PluginParam;
  SndRTPCCurve* pCurves = nullptr; // in the order they were added

  bool HasCurveFor(uint32_t rtpcID) const {
    for (const SndRTPCCurve* curve = pCurves; curve != nullptr; curve = curve->pNext) {
      if (curve->rtpcID == rtpcID) {
        return true;
      }
    }
    return false;
  }
};
