#pragma once

#include "engine/objects/CAnimationController.h"
#include "engine/objects/IAnimatedObject.h"

// What the level's two animated doors share. The door clip's first half (0 to 0.5 s)
// opens the door, its second half closes it: opening plays from 0 and holds at 0.5,
// closing plays on from 0.5 while the open amount counts down, then snaps to 0.
namespace leveldoor {

// The open amount at which a door counts as open.
inline constexpr float kOpenAmount = 0.5f;
// How close to open or closed a door must come before it snaps there.
inline constexpr float kSnap = 0.05f;

// The door's skinned mesh from `meshFile` on a fresh animated render instance (its lock
// and key colour, casting no shadow, white, opaque, visible), the controller started on
// its first clip, the instance in the registry's animated map and the door among its
// updated objects.
void Build(IAnimatedObject& door, CAnimationController& controller, const char* meshFile);

// What a step of a door did.
enum class Move { Opening, Open, Closing, Closed };

// Moves the open amount by `dt` towards open (the flag set) or closed, playing the clip
// on as it moves and holding it once the door is there.
Move Step(IAnimatedObject& door, CAnimationController& controller, bool open, float& amount, float dt);

// The controller's pose into the render instance's bone palette.
void CopyPose(IAnimatedObject& door, const CAnimationController& controller);

} // namespace leveldoor
