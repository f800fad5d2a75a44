#pragma once
// The 3D path that moves a playback instance positioned by the sound designer: the path
// of the path manager it uses, and the position the path last gave it.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/SndEngineTypes.h"
#include "sound/hierarchy/ISndPathUser.h"

class CSndParameterNode;
class CSndPath;
class SndPositioningParams;

class SndInstancePath final : public ISndPathUser {
public:
  // Takes over the path handed on by the previous item of a chain when its owner is the
  // positioning's, else makes one from the positioning's playlist (the node's saved
  // state carrying on where the last play left it). SND_Fail without a path manager, or
  // what the path manager gave when the playlist cannot be set; a full list of paths, or
  // a path that takes no more users, leaves the instance without one, quietly.
  SNDRESULT Init(const SndPositioningParams& positioning, CSndParameterNode* node, CSndPath* handedOver,
                 SndUniqueID handedOverOwner, SndPlayingID playingID);
  // Leaves the path; the path manager frees it once nobody uses it.
  void Term();
  // The path begins its first item, with the node's saved state.
  void Start(CSndParameterNode* node);
  void Pause();
  void Resume();
  // The path goes round again at its end, or stops there, as the instance's positioning
  // now says: a game parameter may change it while the sound plays.
  void SetLooping(bool looping);

  void SetPathPosition(const SndVector& position) override { m_position = position; }
  const SndVector& GetPosition() const { return m_position; }
  CSndPath* GetPath() const { return m_pPath; }

private:
  CSndPath* m_pPath = nullptr;
  SndVector m_position;
};
