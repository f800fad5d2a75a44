#pragma once
// What a posted play hands on from its pending record to the node it plays.

class SndExternalSourceArray;
class SndPendingAction;
struct SndPlaybackParams;

// The game object, the custom parameters, the playing ID, the frame offset and the
// external sources of `record` into `params`. The sources take a reference of their own,
// which the caller gives back once the play is made: they are returned for that, kept
// apart since the node may change the request it is handed.
SndExternalSourceArray* SndTakePostedPlay(const SndPendingAction& record, SndPlaybackParams& params);
