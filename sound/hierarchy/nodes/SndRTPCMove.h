#pragma once
// What one game parameter's move makes of the whole value of a parameter it drives,
// for a node and for a layer of a container alike.

#include <cstdint>

class CSndRegisteredObj;
struct SndRTPCSubscription;

struct SndRTPCMove {
  float before = 0.0f; // the whole value the subscription still gives
  float now = 0.0f;    // the whole value once the move is stored
};

// `value` is the part of the parameter that the curves of the moving game parameter
// `rtpcID` give. The manager stores the new value after telling, so what the
// subscription gives now is still the old whole, and the curves of other game
// parameters keep their part. Without a subscription (or a manager) the whole is
// `value`, moved from 0.
SndRTPCMove SndMoveOfRTPC(SndRTPCSubscription* subscription, uint32_t rtpcID, float value,
                          CSndRegisteredObj* gameObj);
