#pragma once

#include "engine/base/CPoolDeleter.h"
#include "engine/objects/CAnimationInstance.h"

#include <memory>
#include <vector>

class CAnimationClip;

// Plays one clip, or cross-fades from one clip to another, and hands out one pose
// (a node per joint) each frame.
class CAnimationController {
public:
  CAnimationController() = default;
  CAnimationController(const CAnimationController&) = delete;
  CAnimationController& operator=(const CAnimationController&) = delete;

  // Binds the object's base clip; the output takes the clip's node count.
  void Init(CAnimationClip* clip);
  // Cuts to `clip` at once, ending any fade.
  void SetAnimation(CAnimationClip* clip);
  // Fades to `clip` over `duration` seconds (NaN: a cut at the next update). During a
  // fade, the clip that was fading in becomes the one faded from. A controller that got
  // no second instance from the pool cuts to `clip` at once.
  void BlendTo(float duration, CAnimationClip* clip);
  // Advances by `dt` seconds (one that is not finite: none) and samples; the pose is in
  // Output().
  void Update(float dt, const CMatrix& world);

  const std::vector<CAnimationFrame>& Output() const { return output_; }
  CAnimationInstance* Current() const { return current_.get(); }
  CAnimationInstance* Next() const { return next_.get(); }
  bool Blending() const { return blending_; }
  double BlendElapsed() const { return blendElapsed_; }
  double BlendDuration() const { return blendDuration_; }

private:
  static void Advance(CAnimationInstance& instance, float dt);

  PoolPtr<CAnimationInstance> current_;
  PoolPtr<CAnimationInstance> next_;
  double blendDuration_ = 0.0;
  double blendElapsed_ = 0.0;
  bool blending_ = false;
  std::vector<CAnimationFrame> output_;
};
