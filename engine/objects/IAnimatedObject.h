#pragma once

#include "engine/objects/CAnimationInstance.h"
#include "engine/objects/IGameObject.h"

// A world object drawn with a skinned mesh. The skinned-mesh loader binds each clip it
// loads for the object to the object's animation instance; the concrete classes add the
// controller that plays the clips and an animated render instance.
class IAnimatedObject : public IGameObject {
public:
  // The instance starts without a clip.
  IAnimatedObject() = default;

  void BindAnimationClip(CAnimationClip* clip) override { animation_.SetClip(clip); }

  CAnimationInstance& AnimationInstance() { return animation_; }
  const CAnimationInstance& AnimationInstance() const { return animation_; }

private:
  CAnimationInstance animation_;
};
