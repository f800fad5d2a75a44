#pragma once

#include "engine/math/CMatrix.h"
#include "engine/render/CAnimationFrame.h"

#include <cstdint>
#include <string_view>
#include <vector>

class CAnimationClip;

// One clip playing: its time and its own copy of the clip's hierarchy, holding the
// matrices of the last sample.
class CAnimationInstance {
public:
  CAnimationInstance() = default;
  // The nodes link to each other, so an instance is never copied.
  CAnimationInstance(const CAnimationInstance&) = delete;
  CAnimationInstance& operator=(const CAnimationInstance&) = delete;

  // Binds a clip (or none), time 0, and rebuilds the node list from the clip's first
  // keyframe.
  void SetClip(CAnimationClip* clip);
  // Brings the time into [0, clip length). A clip without a positive, finite length
  // has no timeline to loop over: its time stays 0.
  void WrapTime();
  // The node matrices at the current time; `world` is the object's world matrix. A
  // clip without keyframes or nodes leaves the nodes as they are.
  void Sample(const CMatrix& world);
  // The same with the inverse of `world` (the identity when it has none) worked out by
  // the caller, who samples two clips at one world while they cross-fade.
  void Sample(const CMatrix& world, const CMatrix& inverseWorld);
  // The inverse `Sample` hangs the roots from: the identity when `world` has none.
  static CMatrix InverseWorld(const CMatrix& world);

  CAnimationClip* clip = nullptr;
  std::uint32_t currentKeyframe = 0;
  std::uint32_t nextKeyframe = 0;
  std::vector<CAnimationFrame> nodes;
  double time = 0.0;
};

// The index of the first joint of the instance's clip named `name`, without regard
// to case; -1 when there is none (or no clip).
std::int32_t FindJointByName(const CAnimationInstance& instance, std::string_view name);
